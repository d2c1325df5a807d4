#include "ExceptionText.h"
#include "TempDir.h"
#include "db/GenericDatabase.h"
#include "db/MemVfs.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::exceptionText;
using test::TempDir;

const std::string kKey = "x'6A1F0C3B2E4D5A69788796A5B4C3D2E1F00112233445566778899AABBCCDDEEF'";
const std::string kAttachPlainImage = "ATTACH DATABASE '%s' AS 'DL' KEY ''; pragma DL.journal_mode=MEMORY;";

SecureBytes keyOf(const std::string& text) { return SecureBytes(text.begin(), text.end()); }

// The bytes of a small plain database file, as a download would deliver them.
std::vector<unsigned char> makeImage(const TempDir& dir) {
    const std::string file = dir.file("image.sqlite");
    {
        GenericDatabase source(file,
                               "CREATE TABLE phonebook_meta(majorVersion, minorVersion);"
                               "INSERT INTO phonebook_meta VALUES (2, 3);"
                               "CREATE TABLE people(name TEXT);"
                               "INSERT INTO people VALUES ('Ada'), ('Grace');",
                               SecureBytes(), true);
    }
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A malloc'ed text, freed with the scope.
using CText = std::unique_ptr<char, decltype(&std::free)>;

CText format(const std::string& statement, const std::vector<unsigned char>& image) {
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

class MemoryImageTest : public ::testing::Test {
protected:
    std::unique_ptr<GenericDatabase> openDatabase(const std::string& key = kKey) {
        return std::make_unique<GenericDatabase>(dir.file(key.empty() ? "plain.sqlite" : "keyed.sqlite"),
                                                 "CREATE TABLE own(x);", keyOf(key), false);
    }

    TempDir dir;
    const std::vector<unsigned char> image = makeImage(dir);
};

TEST_F(MemoryImageTest, StatementNamesTheImageByAddressAndSize) {
    const CText text = format(kAttachPlainImage, image);
    ASSERT_TRUE(text);
    const std::string statement = text.get();
    const std::string start = "ATTACH DATABASE 'file:whatever?ptr=0x";
    const std::string end = "&sz=" + std::to_string(image.size()) +
                            "&vfs=memvfs' AS 'DL' KEY ''; pragma DL.journal_mode=MEMORY;";
    ASSERT_EQ(statement.rfind(start, 0), 0u) << statement;
    size_t digits = 0;
    EXPECT_EQ(std::stoull(statement.substr(start.size()), &digits, 16), reinterpret_cast<uintptr_t>(image.data()));
    EXPECT_EQ(statement.substr(start.size() + digits), end);
}

TEST_F(MemoryImageTest, EmptyImageGivesNoStatement) {
    EXPECT_EQ(format(kAttachPlainImage, {}), nullptr);
}

// Only the "%s" is filled in: other percent signs of the template stay as they are.
TEST_F(MemoryImageTest, TemplateIsNotUsedAsAFormat) {
    const CText text = format("%d %s %n", image);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text.get()).rfind("%d file:whatever?ptr=0x", 0), 0u);
    EXPECT_EQ(std::string(text.get()).substr(std::string(text.get()).size() - 3), " %n");
}

// Keyed and plain connections alike read an attached image in place, and no file named
// after the URI appears: the name reaches SQLite as a URI.
TEST_F(MemoryImageTest, ImageAttachesThroughMemvfsAndIsReadInPlace) {
    const std::vector<unsigned char> before = image;
    for (const std::string& key : {kKey, std::string()}) {
        SCOPED_TRACE(key);
        const auto db = openDatabase(key);
        db->executeScript(format(kAttachPlainImage, image).get());
        const DatabaseResult people = db->executeQuery("SELECT name FROM DL.people ORDER BY name");
        ASSERT_EQ(people.size(), 2u);
        EXPECT_EQ(people[0].getText("name"), "Ada");
        EXPECT_EQ(getFirstRowInt(db->executeQuery("SELECT minorVersion FROM phonebook_meta"), "minorVersion"), 3);
        EXPECT_EQ(getFirstRowText(db->executeQuery("PRAGMA DL.journal_mode"), "journal_mode"), "memory");
        // The image is read-only ...
        EXPECT_THROW(db->executeScript("INSERT INTO DL.people VALUES ('Eve');"), std::runtime_error);
        // ... and can be merged from.
        db->executeScript("INSERT INTO own SELECT name FROM DL.people;", true);
        db->executeScript("DETACH DATABASE 'DL';");
        EXPECT_EQ(db->executeQuery("SELECT x FROM own").size(), 2u);
    }
    EXPECT_EQ(image, before);
    EXPECT_TRUE(strayUriFiles(std::filesystem::current_path().string()).empty());
    EXPECT_TRUE(strayUriFiles(dir.path()).empty());
}

// Without KEY '' the keyed SQLite takes the main database's key for the image and
// cannot read it.
TEST_F(MemoryImageTest, PlainImageOnAKeyedConnectionNeedsAnEmptyKey) {
    const auto db = openDatabase();
    const CText attach = format("ATTACH DATABASE '%s' AS 'DL'; pragma DL.journal_mode=MEMORY;", image);
    EXPECT_EQ(exceptionText([&] { db->executeScript(attach.get()); }),
              "Key does not match database, or database is damaged");
}

// An image whose stated size is cut short reads as a damaged database, never beyond it.
TEST_F(MemoryImageTest, TruncatedImageIsReportedAsDamaged) {
    const auto db = openDatabase();
    const std::vector<unsigned char> head(image.begin(), image.begin() + 1500);
    const CText attach = format(kAttachPlainImage + "SELECT name FROM DL.people;", head);
    EXPECT_EQ(exceptionText([&] { db->executeScript(attach.get()); }), "Database error");
}

TEST(MemVfsTest, RegistersOnceUnderItsName) {
    EXPECT_EQ(sqlite3_enable_memvfs(), SQLITE_OK);
    EXPECT_EQ(sqlite3_enable_memvfs(), SQLITE_OK);
    sqlite3_vfs* vfs = sqlite3_vfs_find("memvfs");
    ASSERT_NE(vfs, nullptr);
    EXPECT_NE(vfs, sqlite3_vfs_find(nullptr)); // not made the default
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
