#pragma once

// A keyed main database at the current version for the query tests, with small readers that
// look past the query layer at the stored rows.

#include "TempDir.h"
#include "TestDatabases.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {

// Milliseconds since the epoch, as the statements store them.
inline std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One column of every row, as texts.
inline std::vector<std::string> texts(const DatabaseResult& rows, const std::string& column) {
    std::vector<std::string> values;
    for (const auto& row : rows) {
        values.push_back(row.getText(column));
    }
    return values;
}

// One column of every row, as integers.
inline std::vector<std::int64_t> ints(const DatabaseResult& rows, const std::string& column) {
    std::vector<std::int64_t> values;
    for (const auto& row : rows) {
        values.push_back(row.getInt(column));
    }
    return values;
}

inline std::vector<std::string> columnNames(const DatabaseResultRow& row) {
    std::vector<std::string> names;
    for (const auto& column : row.columns) {
        names.push_back(column.first);
    }
    return names;
}

class QueryTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<Database> db = openMainDatabase(dir.file("vantorel_main.sqlite"));

    // A statement of the test's own, outside the query layer.
    DatabaseResult sql(const std::string& text, const std::vector<DatabaseValue>& values = {}) {
        return db->executeQuery(text, values, false);
    }
    // The rows of the table that meet the condition, with the values bound to its parameters.
    std::int64_t rowCount(const std::string& table, const std::string& where = "1",
                          const std::vector<DatabaseValue>& values = {}) {
        return getFirstRowInt(sql("SELECT COUNT(*) AS n FROM " + table + " WHERE " + where + ";", values), "n");
    }
    // rowCount of each (table, condition), with the id bound to every condition's parameters.
    std::vector<std::int64_t> rowCounts(const std::vector<std::pair<const char*, const char*>>& tablesWhere,
                                        const std::string& id) {
        std::vector<std::int64_t> counts;
        for (const auto& [table, where] : tablesWhere) {
            counts.push_back(rowCount(table, where, {id}));
        }
        return counts;
    }
    // A received message (unread) of the given kind, status and send time.
    void message(const std::string& id, const std::string& roomId, int type = 0, int status = 3,
                 std::int64_t sent = 1000, const std::string& userId = "peer@example.org") {
        db->insertOrReplaceMessage(id, roomId, userId, "text of " + id, status, type, sent, 1);
    }
    void room(const std::string& id) { db->insertRoom("example.org", id, ""); }

    // A setter of one column, given the row's id, with the value it leaves as text ("NULL" for NULL).
    struct ColumnSetter {
        const char* column;
        std::function<void(const std::string& id)> set;
        const char* expected;
    };
    // Each setter writes its column of the row "target" only: the row "bystander" keeps its
    // value, and an id without a row changes nothing.
    void expectSettersWriteOnlyTheirRow(const std::string& table, const std::vector<ColumnSetter>& setters) {
        const auto columnText = [&](const std::string& column, const std::string& id) {
            return getFirstRowText(sql("SELECT IFNULL(CAST(" + column + " AS TEXT), 'NULL') AS v FROM " + table +
                                           " WHERE id = ?;",
                                       {id}),
                                   "v");
        };
        const std::int64_t rows = rowCount(table);
        for (const ColumnSetter& setter : setters) {
            SCOPED_TRACE(setter.column);
            const std::string untouched = columnText(setter.column, "bystander");
            setter.set("target");
            EXPECT_EQ(columnText(setter.column, "target"), setter.expected);
            EXPECT_EQ(columnText(setter.column, "bystander"), untouched);
            setter.set("no such row");
        }
        EXPECT_EQ(rowCount(table), rows);
    }
};

} // namespace vantorel::test
