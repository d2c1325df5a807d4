/*
 * Checks that a connection to an encrypted database can attach a second file when the path and key
 * are bound as values, not written into the SQL. Each test first writes that file with one room,
 * then attaches it under the name DL, or expects the attempt to fail. The recorded log counts as a
 * result too: it must tell why an attach failed, yet hold no key.
 */
#include "ExceptionText.h"
#include "LogLines.h"
#include "TempDir.h"
#include "db/GenericDatabase.h"
#include "misc/util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vantorel {
namespace {

using test::exceptionText;
using test::LogLines;
using test::TempDir;

const std::string kMainKey = "x'0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0'";
const std::string kImportedKey = "x'A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90'";
// The path binds to the first placeholder and the key to the second; the tests' later statements
// rely on the fixed name DL.
const std::string kAttach = "ATTACH DATABASE ? AS DL KEY ?";

// Copies the characters unchanged: an x'...' literal stays text with its 64 digits undecoded, and
// an empty string gives an empty key.
SecureBytes keyOf(const std::string& text) { return SecureBytes(text.begin(), text.end()); }

class KeyedAttachTest : public ::testing::Test {
protected:
    // A keyed file from another device, with one room.
    std::string makeImported(const std::string& name, const std::string& key) {
        const std::string file = dir.file(name);
        // This connection is local, so it is gone before a test attaches the file.
        GenericDatabase imported(file, "CREATE TABLE rooms(id TEXT); INSERT INTO rooms VALUES ('room-1');", keyOf(key),
                                 false);
        return file;
    }

    // Declared first so that it already records while db opens; db, declared last, is destroyed
    // before dir.
    LogLines log;
    TempDir dir;
    GenericDatabase db{dir.file("main.sqlite"), "CREATE TABLE rooms(id TEXT);", keyOf(kMainKey), false};
};

TEST_F(KeyedAttachTest, AttachesWithTheBoundKeyAndPath) {
    // The path holds a quote: bound, it needs no escaping.
    const std::string file = makeImported("it's the old device.sqlite", kImportedKey);
    db.executeKeyedAttach(kAttach, file, keyOf(kImportedKey));
    db.executeScript("INSERT INTO rooms SELECT id FROM DL.rooms;", true);
    db.executeScript("DETACH DATABASE 'DL';");
    // The main table started empty and DL is detached by now, so the row must have been copied.
    EXPECT_EQ(getFirstRowText(db.executeQuery("SELECT id FROM rooms"), "id"), "room-1");
}

TEST_F(KeyedAttachTest, EmptyKeyAttachesAPlainFile) {
    const std::string file = makeImported("plain.sqlite", "");
    db.executeKeyedAttach(kAttach, file, SecureBytes());
    EXPECT_EQ(db.executeQuery("SELECT id FROM DL.rooms").size(), 1u);
}

TEST_F(KeyedAttachTest, WrongKeyFailsAndLeavesNothingAttached) {
    const std::string file = makeImported("imported.sqlite", kImportedKey);
    EXPECT_EQ(exceptionText([&] { db.executeKeyedAttach(kAttach, file, keyOf(kMainKey)); }), "Error finalizing SQL.");
    EXPECT_TRUE(log.has("sqlite3_step returned SQLITE_NOTADB"));
    // The match is at the line's end, so the statement is logged with its placeholders and no
    // bound value follows.
    EXPECT_TRUE(log.has("The query: '" + kAttach + "'"));
    EXPECT_TRUE(db.executeQuery("SELECT name FROM pragma_database_list WHERE name = 'DL'").empty());
    // With the right key the same name attaches afterwards.
    db.executeKeyedAttach(kAttach, file, keyOf(kImportedKey));
    EXPECT_EQ(db.executeQuery("SELECT id FROM DL.rooms").size(), 1u);
}

TEST_F(KeyedAttachTest, StatementMustTakePathAndKey) {
    const std::string file = makeImported("imported.sqlite", kImportedKey);
    EXPECT_EQ(exceptionText([&] { db.executeKeyedAttach("ATTACH DATABASE ? AS DL", file, keyOf(kImportedKey)); }),
              "Parameter count mismatch.");
}

// Attaching, failing to attach and reading through the attached file at the most
// detailed log level: neither the key nor its hex form shows in any line.
TEST_F(KeyedAttachTest, KeyShowsInNoLogLine) {
    const std::string file = makeImported("imported.sqlite", kImportedKey);
    log.clear();
    db.executeKeyedAttach(kAttach, file, keyOf(kImportedKey));
    EXPECT_THROW(db.executeKeyedAttach(kAttach, file, keyOf(kImportedKey)), std::runtime_error); // DL in use
    EXPECT_THROW(db.executeQuery("SELECT nothing FROM DL.rooms"), std::runtime_error);
    // Frees the name, so that the next attach fails because of its key and not because DL is
    // taken.
    db.executeScript("DETACH DATABASE 'DL';");
    EXPECT_THROW(db.executeKeyedAttach(kAttach, file, keyOf(kMainKey)), std::runtime_error);
    db.close();
    // Runs after the close and so opens the database again, which brings the main key into the
    // recorded span.
    db.executeQuery("SELECT 1");

    // Without any recorded line the checks below would pass while proving nothing.
    EXPECT_FALSE(log.all().empty());
    const SecureBytes importedKey = keyOf(kImportedKey);
    // substr(2, 64) drops the leading x' and the closing quote, so bare digits are caught as well.
    for (const std::string& secret :
         {kImportedKey, kImportedKey.substr(2, 64), kMainKey.substr(2, 64), std::string(util::toHex(importedKey).data()),
          std::string(util::toHex(importedKey.data(), importedKey.size(), false).data())}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(log.mentions(secret));
    }
}

} // namespace
} // namespace vantorel
