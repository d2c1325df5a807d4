// Downloaded images: attaching, detaching, and the check of the tables an import reads.

#include "ExceptionText.h"
#include "LogLines.h"
#include "QueryFixture.h"
#include "RawConnection.h"
#include "db/DatabaseError.h"
#include "misc/FileUtils.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

// The tables that a phone book import reads first.
const std::vector<std::string> kImportTables{"phonebook_meta", "users"};

class DownloadedImages : public QueryTest {
protected:
    // The bytes of a plain database file made by the script, as a server would send them.
    std::vector<unsigned char> image(const std::string& script) {
        const std::string file = dir.file("image-" + std::to_string(++images) + ".sqlite");
        {
            RawConnection maker(file, "");
            EXPECT_EQ(maker.exec(script), SQLITE_OK) << sqlite3_errmsg(maker.get());
        }
        const std::string bytes = FileUtils::readFile(file);
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }

    bool attached() { return !sql("SELECT 1 FROM pragma_database_list WHERE name = 'DL'").empty(); }

    int images = 0;
    LogLines log;
};

TEST_F(DownloadedImages, PlainImageIsReadAndDetached) {
    const auto bytes = image("CREATE TABLE phonebook_meta(majorVersion, minorVersion);"
                             "INSERT INTO phonebook_meta VALUES (2, 3);"
                             "CREATE TABLE users(id TEXT);");
    db->attachDownloadedImage(bytes);
    EXPECT_EQ(getFirstRowText(sql("PRAGMA DL.journal_mode"), "journal_mode"), "memory");
    db->checkImageTables(kImportTables);
    EXPECT_EQ(getFirstRowInt(sql("SELECT minorVersion FROM phonebook_meta"), "minorVersion"), 3);
    db->detachDatabase();
    EXPECT_FALSE(attached());
    // Another image attaches under the same name afterwards.
    db->attachDownloadedImage(bytes);
    EXPECT_TRUE(attached());
}

TEST_F(DownloadedImages, SecondImageIsRefusedWhileOneIsAttached) {
    const auto first = image("CREATE TABLE users(id TEXT);");
    const auto second = image("CREATE TABLE lists(id TEXT);");
    db->attachDownloadedImage(first);
    EXPECT_EQ(exceptionText([&] { db->attachDownloadedImage(second); }), "Database error");
    EXPECT_EQ(sql("SELECT id FROM DL.users").size(), 0u); // the first one is still there
}

// Tables the image lacks pass the check; reading them fails later as it always did.
TEST_F(DownloadedImages, MissingTablesPassTheCheck) {
    const auto bytes = image("CREATE TABLE other(x);");
    db->attachDownloadedImage(bytes);
    EXPECT_NO_THROW(db->checkImageTables(kImportTables));
    EXPECT_EQ(exceptionText([&] { sql("SELECT majorVersion, minorVersion FROM phonebook_meta;"); }),
              "Error preparing query: no such table: phonebook_meta");
}

// Images that would make the first read of an import run without end, or grow without bound,
// and what the check says about each.
TEST_F(DownloadedImages, TablesThatAreNotPlainAreRefused) {
    struct Case {
        const char* name;
        std::string script;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"recursive view",
         "CREATE VIEW phonebook_meta AS WITH RECURSIVE r(majorVersion, minorVersion) AS "
         "(SELECT 2, 3 UNION ALL SELECT majorVersion, minorVersion + 1 FROM r) SELECT * FROM r;",
         "table phonebook_meta is not a plain table (view)"},
        {"cross join view",
         "CREATE TABLE t(x); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100) "
         "INSERT INTO t SELECT n FROM c;"
         "CREATE VIEW phonebook_meta AS SELECT 2 AS majorVersion, 3 AS minorVersion "
         "FROM t a, t b, t c, t d, t e;",
         "table phonebook_meta is not a plain table (view)"},
        // Each read of the column builds a text of 300 MB (writing the row would as well).
        {"generated column",
         "CREATE TABLE phonebook_meta(majorVersion, minorVersion AS "
         "(length(replace(hex(zeroblob(100000000)), '0', 'ab'))));",
         "table phonebook_meta has generated columns"},
        {"stored generated column", "CREATE TABLE users(id TEXT, name AS (id || id) STORED);",
         "table users has generated columns"},
        {"trigger",
         "CREATE TABLE users(id TEXT); CREATE TRIGGER grow AFTER INSERT ON users BEGIN SELECT 1; END;",
         "table users has a trigger"},
        {"virtual table", "CREATE VIRTUAL TABLE phonebook_meta USING fts5(majorVersion, minorVersion);",
         "table phonebook_meta is not a plain table (virtual)"},
        {"name in other letter case", "CREATE VIEW USERS AS SELECT 1 AS id;",
         "table users is not a plain table (view)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const auto bytes = image(c.script);
        db->attachDownloadedImage(bytes);
        EXPECT_EQ(exceptionText([&] { db->checkImageTables(kImportTables); }),
                  "Downloaded image refused: " + c.refusal);
        EXPECT_TRUE(log.mentionsAtLevel(0, "Downloaded image refused: " + c.refusal));
        db->detachDatabase();
    }
}

// Should such an image be read all the same, the read is stopped rather than left to run.
TEST_F(DownloadedImages, ReadOfARecursiveViewIsStopped) {
    db->setImageReadLimit(std::chrono::milliseconds(100));
    const auto bytes =
        image("CREATE VIEW phonebook_meta AS WITH RECURSIVE r(majorVersion, minorVersion) AS "
              "(SELECT 2, 3 UNION ALL SELECT majorVersion, minorVersion + 1 FROM r) SELECT * FROM r;");
    db->attachDownloadedImage(bytes);
    try {
        sql("SELECT majorVersion, minorVersion FROM phonebook_meta;");
        ADD_FAILURE() << "the read ended";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_INTERRUPT);
    }
    db->detachDatabase();
    EXPECT_FALSE(attached());
}

} // namespace
} // namespace vantorel::test
