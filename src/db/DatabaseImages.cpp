#include "db/Database.h"

#include "misc/log.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vantorel {

namespace {

// A plain image attaches with an empty key: without it the keyed SQLite would take the main
// database's key for the image.
constexpr const char* attachImageStatement =
    "ATTACH DATABASE '%s' AS 'DL' KEY ''; pragma DL.journal_mode=MEMORY;";
constexpr const char* imageSchema = "DL";
// Path and key are bound: neither becomes part of any SQL text, statement cache or log line.
constexpr const char* attachKeyedStatement = "ATTACH DATABASE ? AS 'DL' KEY ?;";

// What makes a plain table of the image unfit for reading, each with the query that finds it.
struct TableCheck {
    const char* query;
    const char* problem;
};
constexpr TableCheck tableChecks[] = {
    {"SELECT 1 FROM DL.sqlite_schema WHERE type = 'trigger' AND tbl_name = ? COLLATE NOCASE;",
     "has a trigger"},
    {"SELECT 1 FROM pragma_table_xinfo(?, 'DL') WHERE hidden != 0;", "has generated columns"},
};

constexpr const char* imageTableKindQuery =
    "SELECT CASE WHEN type != 'table' THEN type WHEN sql LIKE 'CREATE VIRTUAL TABLE %' THEN 'virtual' "
    "WHEN sql LIKE 'CREATE TABLE %' THEN 'table' ELSE 'unknown' END AS kind "
    "FROM DL.sqlite_schema WHERE name = ? COLLATE NOCASE AND type IN ('table', 'view');";

// The image's own objects a download needs: a few tables with their indexes.
constexpr std::int64_t kMostImageSchemaObjects = 64;

std::string quotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (const char character : name) {
        quoted += character;
        if (character == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// A query that finds a row of the image's table with a BLOB in any of the columns: the
// readers of the merged rows take texts and numbers only.
std::string blobQueryOf(const std::string& table, const DatabaseResult& columns) {
    std::string condition;
    for (const DatabaseResultRow& column : columns) {
        condition += (condition.empty() ? "" : " OR ") +
                     ("typeof(" + quotedIdentifier(column.getText("name")) + ") = 'blob'");
    }
    return "SELECT 1 FROM DL." + quotedIdentifier(table) + " WHERE " + (condition.empty() ? "0" : condition) +
           " LIMIT 1;";
}

} // namespace

void Database::attachDownloadedImage(std::span<const unsigned char> image) {
    attachMemoryImage(attachImageStatement, imageSchema, image);
}

void Database::attachKeyedDatabase(const std::string& filePath, const SecureBytes& fileKey) {
    executeKeyedAttach(attachKeyedStatement, filePath, fileKey);
}

void Database::detachDatabase() {
    detachSchema(imageSchema);
}

void Database::checkImageTables(const std::vector<std::string>& tableNames) {
    for (const std::string& name : tableNames) {
        const std::string problem = imageTableProblem(name);
        if (!problem.empty()) {
            VLOG_ERROR("Downloaded image refused: table %s %s", name.c_str(), problem.c_str());
            throw std::runtime_error("Downloaded image refused: table " + name + " " + problem);
        }
    }
}

void Database::checkImageSchemaSize() {
    // Before anything looks at the image's tables: a pragma over its schema works out the
    // columns of every view, and an image of many thousand views would keep it busy for
    // minutes, where the read limit cannot stop it.
    const std::int64_t objects =
        getFirstRowInt(queryRows("SELECT count(*) AS objects FROM DL.sqlite_schema;"), "objects");
    if (objects > kMostImageSchemaObjects) {
        const std::string problem = "schema has " + std::to_string(objects) + " objects";
        VLOG_ERROR("Downloaded image refused: %s", problem.c_str());
        throw std::runtime_error("Downloaded image refused: " + problem);
    }
}

void Database::checkImageSingleRows(const std::vector<std::string>& tableNames) {
    for (const std::string& name : tableNames) {
        if (queryRows(imageTableKindQuery, {DatabaseValue(name)}).empty()) {
            continue;
        }
        const std::int64_t rows =
            getFirstRowInt(queryRows("SELECT count(*) AS n FROM DL." + quotedIdentifier(name) + ";"), "n");
        if (rows != 1) {
            const std::string problem = "table " + name + " has " + std::to_string(rows) + " rows, not one";
            VLOG_ERROR("Downloaded image refused: %s", problem.c_str());
            throw std::runtime_error("Downloaded image refused: " + problem);
        }
    }
}

std::string Database::imageTableProblem(const std::string& name) {
    // The kind follows from the statement that SQLite reads the object from, not from the
    // type that the schema table claims for it.
    const std::string kind = getFirstRowText(queryRows(imageTableKindQuery, {DatabaseValue(name)}), "kind");
    if (kind.empty()) {
        return {};
    }
    if (kind != "table") {
        return "is not a plain table (" + kind + ")";
    }
    for (const TableCheck& check : tableChecks) {
        if (!queryRows(check.query, {DatabaseValue(name)}).empty()) {
            return check.problem;
        }
    }
    if (!queryRows(blobQueryOf(name, queryRows("SELECT name FROM pragma_table_info(?, 'DL');",
                                               {DatabaseValue(name)})))
             .empty()) {
        return "holds a BLOB value";
    }
    return {};
}

} // namespace vantorel
