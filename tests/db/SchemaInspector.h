#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vantorel::test {

// A connection of its own to a database file, for looking at the layout the way the
// file stores it, independently of the SDK's classes.
class SchemaInspector {
public:
    // key: the key the file was created with, or "" for a plain file.
    SchemaInspector(const std::string& path, const std::string& key);
    ~SchemaInspector();
    SchemaInspector(const SchemaInspector&) = delete;
    SchemaInspector& operator=(const SchemaInspector&) = delete;

    using Row = std::vector<std::optional<std::string>>;
    std::vector<Row> query(const std::string& sql);

    // Table names in the order they were created.
    std::vector<std::string> tables();
    // One line per column, in stored order: "name TYPE[ NOT NULL][ NOCASE][ DEFAULT x][ PKn]".
    std::vector<std::string> columns(const std::string& table);
    // One line per index that a statement made (automatic indexes left out), sorted by name:
    // "name ON table (col[ DESC], ...)[ UNIQUE][ WHERE condition]".
    std::vector<std::string> indexes();
    // Tables, then each table's columns, then the indexes: equal descriptions, equal layouts.
    std::vector<std::string> describe();

private:
    sqlite3* db = nullptr;
};

} // namespace vantorel::test
