#include "db/Database.h"

#include "misc/log.h"

#include <stdexcept>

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

std::string Database::imageTableProblem(const std::string& name) {
    // The kind is what SQLite made of the image's schema, not what its schema table claims.
    const std::string kind = getFirstRowText(
        queryRows("SELECT type FROM pragma_table_list(?) WHERE schema = 'DL';", {DatabaseValue(name)}),
        "type");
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
    return {};
}

} // namespace vantorel
