#include "SchemaInspector.h"

#include <algorithm>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>

namespace vantorel::test {

SchemaInspector::SchemaInspector(const std::string& path, const std::string& key) {
    // Without the create flag a missing file fails here instead of becoming an empty database. A
    // wrong key passes this point, since sqlite3_key does not check it; the first query that reads
    // the file throws.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        (!key.empty() && sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK)) {
        // The destructor does not run for a constructor that throws, and SQLite can hand out a
        // handle even when opening fails.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
}

SchemaInspector::~SchemaInspector() {
    sqlite3_close(db);
}

std::vector<SchemaInspector::Row> SchemaInspector::query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot prepare " + sql + ": " + sqlite3_errmsg(db));
    }
    std::vector<Row> rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            // SQL NULL becomes an empty optional, so it stays distinct from an empty text.
            row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text))
                               : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    // Finalized before the result is checked, so the statement is released on the throwing path
    // too.
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) {
        throw std::runtime_error("cannot run " + sql + ": " + sqlite3_errstr(result));
    }
    return rows;
}

std::vector<std::string> SchemaInspector::tables() {
    std::vector<std::string> names;
    for (const Row& row : query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid")) {
        names.push_back(*row[0]);
    }
    return names;
}

std::vector<std::string> SchemaInspector::columns(const std::string& table) {
    std::vector<std::string> lines;
    // cid, name, type, notnull, dflt_value, pk
    for (const Row& row : query("PRAGMA table_info(" + table + ")")) {
        const std::string& name = *row[1];
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, "main", table.c_str(), name.c_str(), nullptr, &collation,
                                          nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error("no metadata for " + table + "." + name);
        }
        std::string line = name + " " + *row[2];
        if (*row[3] != "0") {
            line += " NOT NULL";
        }
        if (std::string(collation) == "NOCASE") {
            line += " NOCASE";
        }
        if (row[4]) {
            line += " DEFAULT " + *row[4];
        }
        if (*row[5] != "0") {
            // The number is the column's place in the primary key, from 1: "id TEXT NOT NULL PK1".
            line += " PK" + *row[5];
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SchemaInspector::indexes() {
    std::vector<std::string> lines;
    // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY constraints have NULL as their
    // sql and are left out.
    for (const Row& index :
         query("SELECT name, tbl_name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT "
               "NULL ORDER BY name")) {
        const std::string& name = *index[0];
        std::string line = name + " ON " + *index[1] + " (";
        bool first = true;
        // seqno, cid, name, desc, coll, key
        for (const Row& column : query("PRAGMA index_xinfo(" + name + ")")) {
            // Skips columns that the index stores without having them in its key, such as the
            // rowid.
            if (*column[5] == "0") {
                continue;
            }
            line += (first ? "" : ", ") + *column[2] + (*column[3] == "1" ? " DESC" : "");
            first = false;
        }
        line += ")";
        const std::string& sql = *index[2];
        if (sql.starts_with("CREATE UNIQUE")) {
            line += " UNIQUE";
        }
        // CREATE UNIQUE INDEX i ON t(a, b DESC) WHERE a > 0 gives "i ON t (a, b DESC) UNIQUE WHERE
        // a > 0".
        if (const auto where = sql.find(" WHERE "); where != std::string::npos) {
            line += sql.substr(where);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SchemaInspector::describe() {
    std::vector<std::string> lines;
    for (const std::string& table : tables()) {
        lines.push_back("table " + table);
        for (const std::string& column : columns(table)) {
            lines.push_back("  " + column);
        }
    }
    for (const std::string& index : indexes()) {
        lines.push_back("index " + index);
    }
    return lines;
}

} // namespace vantorel::test
