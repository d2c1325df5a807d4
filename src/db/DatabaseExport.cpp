#include "db/Database.h"

#include "misc/FileUtils.h"
#include "misc/ScopeExit.h"
#include "db/Transaction.h"
#include "misc/log.h"
#include "platform/PrivateFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

constexpr const char* tableListQuery =
    "SELECT name, type, sql FROM sqlite_master WHERE sql NOT NULL AND type=='table' AND name!='sqlite_sequence' "
    "AND name!='sqlite_stat1';";

// The export file leaves the device without a key: the account's credentials, the keys of
// the attachment files and the key-value store (which holds the SDK's own secrets) stay
// behind. Their columns are exported as NULL; the rows themselves are kept.
constexpr std::array<std::pair<const char*, const char*>, 10> withheldColumns{{
    {"systems", "password"},
    {"systems", "devicekey"},
    {"systems", "root_cert"},
    {"systems", "im_cert"},
    {"systems", "client_cert"},
    {"rooms", "password"},
    {"attachments", "iv"},
    {"attachments", "auth"},
    {"attachments", "thekey"},
    {"keyvalue", "value"},
}};

constexpr std::size_t kRowsPerPage = 1000;
constexpr const char* kPageRowid = "export_page_rowid";

std::set<std::string> withheldColumnsOf(const std::string& table) {
    std::set<std::string> columns;
    for (const auto& [withheldTable, column] : withheldColumns) {
        if (table == withheldTable) {
            columns.insert(column);
        }
    }
    return columns;
}

// The shortest decimal text that reads back as the same REAL value, and as a REAL (with a
// point or an exponent), not as an INTEGER.
std::string realLiteral(double value) {
    if (std::isinf(value)) {
        return value > 0 ? "9e999" : "-9e999";
    }
    std::array<char, 32> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    std::string text(buffer.data(), end);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// A double-quoted token, which SQLite takes as a text literal inside VALUES.
std::string textLiteral(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        literal += c;
        if (c == '"') {
            literal += '"';
        }
    }
    literal += '"';
    return literal;
}

std::string valueLiteral(const DatabaseResultValue& value) {
    switch (value.type) {
    case DatabaseResultValue::Int:
        return std::to_string(value.integer);
    case DatabaseResultValue::Double:
        return realLiteral(value.real);
    case DatabaseResultValue::Text:
        return textLiteral(value.text);
    default:
        return "NULL";
    }
}

// The value as stored, bound to a parameter of the table's one INSERT; a withheld column gets
// NULL. Only numbers and texts are copied: anything else arrives as NULL, as in the text
// that records a row that could not be written.
DatabaseValue boundValue(const DatabaseResultValue& value, bool withheld) {
    if (withheld) {
        return DatabaseValue();
    }
    switch (value.type) {
    case DatabaseResultValue::Int:
        return DatabaseValue(value.integer);
    case DatabaseResultValue::Double:
        return DatabaseValue(value.real);
    case DatabaseResultValue::Text:
        return DatabaseValue(value.text);
    default:
        return DatabaseValue();
    }
}

std::string parameterInsert(const std::string& table, std::size_t columnCount) {
    std::string statement = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < columnCount; ++i) {
        statement += i == 0 ? "?" : ",?";
    }
    statement += ");";
    return statement;
}

// The row as one INSERT with its values inline: what the export records for a row it could
// not write, so that the row can still be read from the file.
std::string insertStatement(const std::string& table, const DatabaseResult& columns, const DatabaseResultRow& row,
                            const std::set<std::string>& withheld) {
    std::string statement = "INSERT INTO " + table + " VALUES (";
    for (const DatabaseResultRow& column : columns) {
        const std::string name = column.getText("name");
        statement += withheld.contains(name) ? "NULL" : valueLiteral(row.findValue(name));
        statement += ',';
    }
    statement.pop_back();
    statement += ");";
    return statement;
}

} // namespace

void Database::exportDatabase(const std::string& exportPath) {
    // The file holds the whole chat history in the clear: readable by the user alone. SQLite
    // gives its log files the mode of the database file.
    if (!FileUtils::fileExists(exportPath) && !PrivateFile::write(exportPath, SecureBytes{})) {
        VLOG_ERROR("Database export: %s could not be created", exportPath.c_str());
    }
    Database target(exportPath, "", SecureBytes{}, false);
    // The file is of use only once the export is through, so the commits (one per table) need
    // not wait for the disk (the write-ahead log keeps the file consistent all the same).
    target.runStatement("PRAGMA synchronous=NORMAL;");
    try {
        target.runStatement("CREATE TABLE exceptions (id INTEGER PRIMARY KEY, query TEXT, exception TEXT);");
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("Database export: Exception creating table: %s", failure.what());
    }

    // The settings this connection had before the export get back on every path.
    const bool foreignKeys = getFirstRowInt(queryRows("PRAGMA foreign_keys;"), "foreign_keys") != 0;
    const bool writableSchema = getFirstRowInt(queryRows("PRAGMA writable_schema;"), "writable_schema") != 0;
    const std::string restoreScript = std::string("PRAGMA foreign_keys=") + (foreignKeys ? "ON" : "OFF") +
                                      "; PRAGMA writable_schema=" + (writableSchema ? "ON" : "OFF") + ";";
    ScopeExit restoreAfterFailure([&] {
        try {
            executeScript(restoreScript, false);
        } catch (const std::exception& failure) {
            VLOG_ERROR("Database export: settings not restored: %s", failure.what());
        }
    });
    executeScript("PRAGMA foreign_keys=OFF; PRAGMA writable_schema=ON;", false);
    exportTables(target);
    restoreAfterFailure.dismiss();
    executeScript(restoreScript, false);
}

void Database::exportTables(Database& target) {
    for (const DatabaseResultRow& table : queryRows(tableListQuery)) {
        exportTable(target, table.getText("name"), table.getText("sql"));
    }
}

void Database::forEachStoredRow(const std::string& table,
                                const std::function<void(const DatabaseResultRow&)>& visit) {
    // Each value as it is stored: a NULL after a number must stay NULL in the copy. A large
    // table is read a page of rows at a time in rowid order (the order a whole scan gives),
    // so that its rows are never all held at once.
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        DatabaseResult page;
        try {
            page = executeOnce("SELECT _rowid_ AS " + std::string(kPageRowid) + ", * FROM " + table +
                               " WHERE _rowid_ > " + std::to_string(after) + " ORDER BY _rowid_ LIMIT " +
                               std::to_string(kRowsPerPage) + ";");
        } catch (const std::runtime_error&) {
            if (after != std::numeric_limits<std::int64_t>::min()) {
                throw;
            }
            // A table without rowids is read whole.
            for (const DatabaseResultRow& row : executeOnce("SELECT * FROM " + table + ";")) {
                visit(row);
            }
            return;
        }
        for (const DatabaseResultRow& row : page) {
            visit(row);
        }
        if (page.size() < kRowsPerPage) {
            return;
        }
        after = page.back().findValue(kPageRowid).integer;
    }
}

void Database::exportTable(Database& target, const std::string& name, const std::string& createStatement) {
    target.runStatement(createStatement);
    const DatabaseResult columns = queryRows("pragma table_info(" + name + ");");
    const std::set<std::string> withheld = withheldColumnsOf(name);
    std::vector<std::pair<std::string, bool>> columnNames;
    for (const DatabaseResultRow& column : columns) {
        const std::string columnName = column.getText("name");
        columnNames.emplace_back(columnName, withheld.contains(columnName));
    }
    // One prepared statement and one transaction for the table's rows. A row that fails undoes
    // only its own statement, so the rows before and after it stay in the transaction.
    const std::string insert = parameterInsert(name, columnNames.size());
    Transaction transaction(target);
    std::vector<DatabaseValue> values;
    const auto copyRow = [&](const DatabaseResultRow& row) {
        values.clear();
        for (const auto& [columnName, isWithheld] : columnNames) {
            values.push_back(boundValue(row.findValue(columnName), isWithheld));
        }
        try {
            target.runStatement(insert, values);
        } catch (const std::runtime_error& failure) {
            const std::string statement = insertStatement(name, columns, row, withheld);
            VLOG_ERROR("Database export: Exception: %s", failure.what());
            try {
                target.runStatement("INSERT INTO exceptions (query, exception) VALUES (?, ?);",
                                    {DatabaseValue(statement), DatabaseValue(std::string(failure.what()))});
            } catch (const std::runtime_error& inception) {
                VLOG_ERROR("Database export: Exception inception: %s", inception.what());
            }
        }
    };
    forEachStoredRow(name, copyRow);
    transaction.commit();
}

} // namespace vantorel
