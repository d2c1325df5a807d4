#include "Bytes.h"
#include "ExceptionText.h"
#include "LogLines.h"
#include "TempDir.h"
#include "db/DatabaseError.h"
#include "db/GenericDatabase.h"
#include "db/MemVfs.h"
#include "db/MemoryImageRegistration.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::exceptionText;
using test::LogLines;
using test::TempDir;

const std::string kImageKey = "x'6A1F0C3B2E4D5A69788796A5B4C3D2E1F00112233445566778899AABBCCDDEEF'";
const std::string kAttachPlainImage = "ATTACH DATABASE '%s' AS 'DL' KEY ''; pragma DL.journal_mode=MEMORY;";

// The bytes of a small plain database file, as a download would deliver them: two people,
// and 200 numbers to join with themselves.
std::vector<unsigned char> makeImage(const TempDir& dir) {
    const std::string file = dir.file("image.sqlite");
    {
        GenericDatabase source(
            file,
            "CREATE TABLE phonebook_meta(majorVersion, minorVersion);"
            "INSERT INTO phonebook_meta VALUES (2, 3);"
            "CREATE TABLE people(name TEXT);"
            "INSERT INTO people VALUES ('Ada'), ('Grace');"
            "CREATE TABLE numbers(n INTEGER);"
            "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 200) "
            "INSERT INTO numbers SELECT n FROM c;",
            SecureBytes(), true);
    }
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A malloc'ed text, freed with the scope.
using CText = std::unique_ptr<char, decltype(&std::free)>;

CText format(const std::string& statement, std::span<const unsigned char> image) {
    return CText(GenericDatabase::formatMemoryImageQuery(statement, image), &std::free);
}

std::vector<std::string> strayUriFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("file:", 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

bool isAttached(GenericDatabase& db, const std::string& schema) {
    return !db.executeQuery("SELECT 1 FROM pragma_database_list WHERE name = ?", {DatabaseValue(schema)})
                .empty();
}

class MemoryImageTest : public ::testing::Test {
protected:
    std::unique_ptr<GenericDatabase> openDatabase(const std::string& key = kImageKey) {
        return std::make_unique<GenericDatabase>(dir.file(key.empty() ? "plain.sqlite" : "keyed.sqlite"),
                                                 "CREATE TABLE own(x);", test::bytesOf(key), false);
    }

    TempDir dir;
    const std::vector<unsigned char> image = makeImage(dir);
};

// Every statement names its image anew and asks for a pager of its own.
TEST_F(MemoryImageTest, StatementNamesTheImageByAddressAndSize) {
    std::vector<std::string> names;
    for (int call = 0; call < 2; ++call) {
        const CText text = format(kAttachPlainImage, image);
        ASSERT_TRUE(text);
        const std::string statement = text.get();
        const std::string start = "ATTACH DATABASE 'file:image-";
        const std::string address = "?ptr=0x";
        const std::string end = "&sz=" + std::to_string(image.size()) +
                                "&vfs=memvfs&cache=private' AS 'DL' KEY ''; pragma DL.journal_mode=MEMORY;";
        ASSERT_EQ(statement.rfind(start, 0), 0u) << statement;
        const size_t addressAt = statement.find(address);
        ASSERT_NE(addressAt, std::string::npos) << statement;
        names.push_back(statement.substr(start.size(), addressAt - start.size()));
        size_t digits = 0;
        EXPECT_EQ(std::stoull(statement.substr(addressAt + address.size()), &digits, 16),
                  reinterpret_cast<uintptr_t>(image.data()));
        EXPECT_EQ(statement.substr(addressAt + address.size() + digits), end);
    }
    EXPECT_NE(names[0], names[1]);
}

TEST_F(MemoryImageTest, EmptyImageGivesNoStatement) {
    EXPECT_EQ(format(kAttachPlainImage, {}), nullptr);
}

// Only the "%s" is filled in: other percent signs of the template stay as they are.
TEST_F(MemoryImageTest, TemplateIsNotUsedAsAFormat) {
    const CText text = format("%d %s %n", image);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text.get()).rfind("%d file:image-", 0), 0u);
    EXPECT_EQ(std::string(text.get()).substr(std::string(text.get()).size() - 3), " %n");
}

// Keyed and plain connections alike read an attached image in place, and no file named
// after the URI appears: the name reaches SQLite as a URI.
TEST_F(MemoryImageTest, ImageAttachesThroughMemvfsAndIsReadInPlace) {
    const std::vector<unsigned char> before = image;
    for (const std::string& key : {kImageKey, std::string()}) {
        SCOPED_TRACE(key);
        const auto db = openDatabase(key);
        db->attachMemoryImage(kAttachPlainImage, "DL", image);
        const DatabaseResult people = db->executeQuery("SELECT name FROM DL.people ORDER BY name");
        ASSERT_EQ(people.size(), 2u);
        EXPECT_EQ(people[0].getText("name"), "Ada");
        EXPECT_EQ(getFirstRowInt(db->executeQuery("SELECT minorVersion FROM phonebook_meta"), "minorVersion"), 3);
        EXPECT_EQ(getFirstRowText(db->executeQuery("PRAGMA DL.journal_mode"), "journal_mode"), "memory");
        // The image is read-only ...
        EXPECT_THROW(db->executeScript("INSERT INTO DL.people VALUES ('Eve');"), std::runtime_error);
        // ... and can be merged from.
        db->executeScript("INSERT INTO own SELECT name FROM DL.people;", true);
        db->detachSchema("DL");
        EXPECT_FALSE(isAttached(*db, "DL"));
        EXPECT_EQ(db->executeQuery("SELECT x FROM own").size(), 2u);
    }
    EXPECT_EQ(image, before);
    EXPECT_TRUE(strayUriFiles(std::filesystem::current_path().string()).empty());
    EXPECT_TRUE(strayUriFiles(dir.path()).empty());
}

// Without KEY '' the keyed SQLite takes the main database's key for the image and cannot
// read it. The ATTACH itself goes through, the pragma after it fails: the image the caller
// takes back must not stay attached.
TEST_F(MemoryImageTest, PlainImageOnAKeyedConnectionNeedsAnEmptyKey) {
    const auto db = openDatabase();
    EXPECT_EQ(exceptionText([&] {
                  db->attachMemoryImage("ATTACH DATABASE '%s' AS 'DL'; pragma DL.journal_mode=MEMORY;", "DL",
                                        image);
              }),
              "Key does not match database, or database is damaged");
    EXPECT_FALSE(isAttached(*db, "DL"));
    db->attachMemoryImage(kAttachPlainImage, "DL", image);
    EXPECT_TRUE(isAttached(*db, "DL"));
}

// An image whose stated size is cut short reads as a damaged database, never beyond it.
TEST_F(MemoryImageTest, TruncatedImageIsReportedAsDamaged) {
    const auto db = openDatabase();
    const std::vector<unsigned char> head(image.begin(), image.begin() + 1500);
    EXPECT_EQ(exceptionText([&] {
                  db->attachMemoryImage(kAttachPlainImage + "SELECT name FROM DL.people;", "DL", head);
              }),
              "Database error");
    EXPECT_FALSE(isAttached(*db, "DL"));
}

TEST_F(MemoryImageTest, EmptyImageIsNotAttached) {
    const auto db = openDatabase();
    try {
        db->attachMemoryImage(kAttachPlainImage, "DL", {});
        ADD_FAILURE() << "attached";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), "Error attaching image");
        EXPECT_EQ(error.resultCode(), SQLITE_MISUSE);
    }
    EXPECT_FALSE(isAttached(*db, "DL"));
}

// The file name is SQL text that anyone who reaches a connection can write: it opens only
// the memory that the SDK attached, with its exact size, and only until it is detached.
TEST_F(MemoryImageTest, StatementsOpenOnlyImagesAttachedThroughTheConnection) {
    const auto db = openDatabase();
    const std::vector<unsigned char> copy = image;
    db->attachMemoryImage(kAttachPlainImage, "DL", image);
    const std::string attachedStatement = format("ATTACH DATABASE '%s' AS 'X' KEY '';", image).get();
    struct Case {
        const char* name;
        std::string statement;
    };
    const Case refused[] = {
        {"memory never attached", format("ATTACH DATABASE '%s' AS 'X' KEY '';", copy).get()},
        {"attached memory, longer",
         format("ATTACH DATABASE '%s' AS 'X' KEY '';", std::span(image.data(), image.size() + 1)).get()},
        {"attached memory, shorter",
         format("ATTACH DATABASE '%s' AS 'X' KEY '';", std::span(image.data(), image.size() - 1)).get()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            db->executeScript(c.statement);
            ADD_FAILURE() << "attached";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_CANTOPEN);
        }
        EXPECT_FALSE(isAttached(*db, "X"));
    }
    // The attached image itself may be named once more while it is attached ...
    db->executeScript(attachedStatement);
    db->executeScript("DETACH DATABASE 'X';");
    // ... but no longer once it is detached.
    db->detachSchema("DL");
    EXPECT_THROW(db->executeScript(attachedStatement), DatabaseError);
    EXPECT_FALSE(isAttached(*db, "X"));
}

// Closing the connection ends its attachments, and the registration of their images.
TEST_F(MemoryImageTest, ClosingEndsTheAttachment) {
    const auto db = openDatabase();
    db->attachMemoryImage(kAttachPlainImage, "DL", image);
    db->close();
    EXPECT_FALSE(isAttached(*db, "DL"));
    EXPECT_FALSE(MemoryImageRegistration::isRegistered(reinterpret_cast<uintptr_t>(image.data()),
                                                       static_cast<int64_t>(image.size())));
    db->attachMemoryImage(kAttachPlainImage, "DL", image);
    EXPECT_EQ(db->executeQuery("SELECT name FROM DL.people").size(), 2u);
}

// SQLite refuses to detach an image that an open transaction has read; the image is let go all
// the same, with the connection, which opens again for the next statement.
TEST_F(MemoryImageTest, RefusedDetachClosesTheConnection) {
    const auto db = openDatabase();
    db->attachMemoryImage(kAttachPlainImage, "DL", image);
    db->beginTransaction();
    db->executeQuery("INSERT INTO own SELECT name FROM DL.people");

    db->detachSchema("DL");

    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(MemoryImageRegistration::isRegistered(reinterpret_cast<uintptr_t>(image.data()),
                                                       static_cast<int64_t>(image.size())));
    EXPECT_FALSE(isAttached(*db, "DL"));
    EXPECT_TRUE(db->executeQuery("SELECT x FROM own").empty()); // the open transaction went with it
}

// While an image is attached no statement runs without end, whatever the image holds.
TEST_F(MemoryImageTest, StatementsAreStoppedAfterTheLimitOnlyWhileAnImageIsAttached) {
    LogLines log;
    const auto db = openDatabase();
    db->setImageReadLimit(std::chrono::milliseconds(1));
    const std::string endless =
        "SELECT COUNT(*) AS n FROM DL.numbers a, DL.numbers b, DL.numbers c, DL.numbers d";
    const std::string counting =
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 300000) "
        "SELECT COUNT(*) AS n FROM c";
    db->attachMemoryImage(kAttachPlainImage, "DL", image);
    for (const std::string& statement : {endless, counting}) {
        SCOPED_TRACE(statement);
        try {
            db->executeQuery(statement);
            ADD_FAILURE() << "ran to its end";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(std::string(error.what()), "Error finalizing SQL.");
            EXPECT_EQ(error.resultCode(), SQLITE_INTERRUPT);
        }
    }
    EXPECT_TRUE(log.mentions("Statement stopped: it ran past 1 ms after an image was attached"));
    // Scripts are bounded as well.
    EXPECT_THROW(db->executeScript(endless + ";"), DatabaseError);

    db->detachSchema("DL");
    EXPECT_EQ(getFirstRowInt(db->executeQuery(counting), "n"), 300000);
}

// An import is many short statements: the limit holds for all of them together, counted from
// the attach, not for each one anew.
TEST_F(MemoryImageTest, OneDeadlineHoldsForEveryStatementWhileAnImageIsAttached) {
    const auto db = openDatabase();
    db->setImageReadLimit(std::chrono::milliseconds(200));
    const std::string shortCount =
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) SELECT COUNT(*) AS n FROM c";
    db->attachMemoryImage(kAttachPlainImage, "DL", image);
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        try {
            db->executeQuery(shortCount);
        } catch (const DatabaseError& error) {
            stopped = error.resultCode() == SQLITE_INTERRUPT;
        }
    }
    EXPECT_TRUE(stopped);
    db->detachSchema("DL");
    EXPECT_EQ(getFirstRowInt(db->executeQuery(shortCount), "n"), 3000);
}

TEST(MemVfsTest, RegistersOnceUnderItsName) {
    EXPECT_EQ(sqlite3_enable_memvfs(), SQLITE_OK);
    EXPECT_EQ(sqlite3_enable_memvfs(), SQLITE_OK);
    sqlite3_vfs* vfs = sqlite3_vfs_find("memvfs");
    ASSERT_NE(vfs, nullptr);
    EXPECT_NE(vfs, sqlite3_vfs_find(nullptr)); // not made the default
}

// The file system's own view: an image opens while it is registered with its exact size, and
// no read reaches before its first byte.
TEST_F(MemoryImageTest, FileSystemOpensOnlyRegisteredImagesAndReadsOnlyInside) {
    ASSERT_EQ(sqlite3_enable_memvfs(), SQLITE_OK);
    sqlite3_vfs* vfs = sqlite3_vfs_find("memvfs");
    ASSERT_NE(vfs, nullptr);
    char address[32];
    std::snprintf(address, sizeof address, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(image.data())));
    const auto open = [&](size_t size, const std::function<void(sqlite3_file*)>& use) {
        const std::string sizeText = std::to_string(size);
        const char* parameters[] = {"ptr", address, "sz", sizeText.c_str()};
        sqlite3_filename name = sqlite3_create_filename("image", "", "", 2, parameters);
        std::vector<std::max_align_t> storage(static_cast<size_t>(vfs->szOsFile) / sizeof(std::max_align_t) +
                                              1);
        auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
        int flags = 0;
        const int rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags);
        if (rc == SQLITE_OK) {
            use(file);
            file->pMethods->xClose(file);
        }
        sqlite3_free_filename(name);
        return rc;
    };
    const auto nothing = [](sqlite3_file*) {};

    EXPECT_EQ(open(image.size(), nothing), SQLITE_CANTOPEN);
    {
        const MemoryImageRegistration registration(image);
        EXPECT_EQ(open(image.size() + 1, nothing), SQLITE_CANTOPEN);
        EXPECT_EQ(
            open(image.size(),
                 [&](sqlite3_file* file) {
                     char header[16] = {};
                     EXPECT_EQ(file->pMethods->xRead(file, header, sizeof header, 0), SQLITE_OK);
                     EXPECT_EQ(std::string(header, 15), "SQLite format 3");
                     EXPECT_EQ(file->pMethods->xRead(file, header, sizeof header, -16), SQLITE_IOERR_READ);
                     EXPECT_EQ(file->pMethods->xRead(file, header, sizeof header, -1), SQLITE_IOERR_READ);
                 }),
            SQLITE_OK);
    }
    EXPECT_EQ(open(image.size(), nothing), SQLITE_CANTOPEN);
}

// Names without an image address open nothing.
TEST(MemVfsTest, RefusesNamesWithoutAnImage) {
    ASSERT_EQ(sqlite3_enable_memvfs(), SQLITE_OK);
    for (const char* name : {"file:x?sz=10", "file:x?ptr=0&sz=10", "file:x?ptr=0x1000&sz=-1"}) {
        SCOPED_TRACE(name);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(name, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, "memvfs"), SQLITE_CANTOPEN);
        sqlite3_close(db);
    }
}

} // namespace
} // namespace vantorel
