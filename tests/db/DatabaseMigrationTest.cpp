// The chat database of another device merged into the migration copy of the keyed main
// database, and the copy deployed in its place, on real keyed files.

#include "LogLines.h"
#include "QueryFixture.h"
#include "TestDatabases.h"
#include "misc/FileUtils.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantorel::test {
namespace {

// The old device's key: another raw key than the main database's.
const std::string kOldKeyText = "x'9F8E7D6C5B4A39281706F5E4D3C2B1A09F8E7D6C5B4A39281706F5E4D3C2B1A0'";
SecureBytes oldKey() { return SecureBytes(kOldKeyText.begin(), kOldKeyText.end()); }

// Rows in the columns that every version of the chain has from 2.9 on.
constexpr const char* kOldDeviceRows =
    "INSERT INTO rooms (id, domain, server_roomid, password, cleared, subject, created) VALUES "
    "('r-created', 'example.org', 'conf-1', '', 0, 'Created', 1), "
    "('r-pending', 'example.org', NULL, '', 0, 'Pending', 2);"
    "INSERT INTO users_rooms (userid, roomid) VALUES ('grace', 'r-created');"
    "INSERT INTO rooms_lists (roomid, listid) VALUES ('r-created', 'team-1');"
    "INSERT INTO messages (id, roomid, userid, content, status, type, sent) VALUES "
    "('shared', 'r-created', 'grace', 'old device''s version', 3, 0, 1000), "
    "('m-old', 'r-created', 'grace', 'from the old device', 3, 0, 2000);"
    "INSERT INTO attachments (id, status, contentType, filepath, filename, thumbnailpath) VALUES "
    "('a-old', 2, 1, '/elsewhere/attachments/a-old', 'photo.jpg', '../../outside/a-old.jpg');"
    "INSERT INTO messages_attachments (messageid, attachmentid) VALUES ('m-old', 'a-old');"
    "INSERT INTO calls (id, userid, timestamp, duration, received) VALUES ('c-1', 'grace', '1000', 60, 1);"
    "INSERT INTO call_streams (id, callid, userid, starttime, endtime, outgoing, status) VALUES "
    "('s-1', 'c-1', 'grace', 1000, 1060, 1, 0);"
    "INSERT INTO favorites (userid) VALUES ('grace');"
    "INSERT INTO last_seen (roomid, userid, last_seen) VALUES ('r-created', 'grace', 2000);"
    "INSERT INTO local_settings (id, value) VALUES ('theme', 'dark');"
    "INSERT INTO locations (id, longitude, latitude, altitude) VALUES ('l-1', 12.5, 47.25, 500.0);"
    "INSERT INTO messages_delivered (messageid, userid) VALUES ('m-old', 'grace');"
    "INSERT INTO messages_locations (messageid, locationid) VALUES ('m-old', 'l-1');"
    "INSERT INTO standard_messages (id, domain, message, server_defined) VALUES "
    "('own-old', 'example.org', 'Call you later', 0), ('server-old', 'example.org', 'Busy', 1);"
    "INSERT INTO users (id, sipid, server_userid) VALUES ('someone', 'sip:someone@vrmq.example.org', "
    "'someone');";

class ChatMigration : public QueryTest {
protected:
    std::string mainPath = dir.file("vantorel_main.sqlite");
    std::string importedPath = dir.file("fetchedChatDb.sqlite");
    LogLines log;

    void SetUp() override {
        db->executeScript("INSERT INTO systems (domain, name) VALUES ('example.org', 'Example');"
                          "INSERT INTO rooms (id, domain, password, cleared, subject, created) VALUES "
                          "('fresh', 'example.org', '', 0, 'New device', 1);"
                          "INSERT INTO rooms_lists (roomid, listid) VALUES ('fresh', 'team-9');"
                          "INSERT INTO users_rooms (userid, roomid) VALUES ('ada', 'fresh');"
                          "INSERT INTO messages (id, roomid, userid, content, status, type, sent) VALUES "
                          "('shared', 'fresh', 'ada', 'copy''s version', 1, 0, 1500), "
                          "('m-fresh', 'fresh', 'ada', 'from the new device', 1, 0, 3000);"
                          "INSERT INTO attachments (id, status, contentType) VALUES ('a-new', 0, 1);"
                          "INSERT INTO standard_messages (id, domain, message, server_defined) VALUES "
                          "('own-new', 'example.org', 'On my way', 0);",
                          true);
        createOldDevice("4.1");
    }

    void createOldDevice(const std::string& version) {
        std::filesystem::remove(importedPath);
        auto old = createMainDatabaseAt(importedPath, version, oldKey());
        old->executeScript(kOldDeviceRows, true);
    }

    void cutTo(std::uintmax_t size) { std::filesystem::resize_file(importedPath, size); }
    // Runs the statement on the old device's schema table, which our own connections never
    // let anyone write.
    void rewriteSchema(const std::string& statement) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(importedPath.c_str(), &handle), SQLITE_OK);
        const std::string script = "PRAGMA key = \"" + kOldKeyText + "\"; PRAGMA writable_schema = ON; " +
                                   statement + " PRAGMA writable_schema = OFF;";
        EXPECT_EQ(sqlite3_exec(handle, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    }
    // Where the first page of the table begins in the old device's file; the merge itself
    // never reads the users table.
    std::uintmax_t pageOffset(const std::string& table) {
        Database old(importedPath, "", oldKey(), false);
        const auto page = getFirstRowInt(
            old.executeQuery("SELECT rootpage FROM sqlite_master WHERE name = ?;", {DatabaseValue(table)}, false),
            "rootpage");
        const auto pageSize = getFirstRowInt(old.executeQuery("PRAGMA page_size;"), "page_size");
        return static_cast<std::uintmax_t>((page - 1) * pageSize);
    }
    void flipByteAt(std::uintmax_t offset) {
        std::fstream file(importedPath, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        const char byte = static_cast<char>(file.get() ^ 0x5A);
        file.seekp(static_cast<std::streamoff>(offset));
        file.put(byte);
    }

    // The engine's road up to the deploy: copy, open the copy, merge into it, release it.
    bool mergeIntoCopy(const std::string& path, const SecureBytes& key) {
        db->createMigrationCopy();
        auto copy = std::make_shared<Database>(db->getMigrationCopyPath(), "", testKey(), false);
        const bool merged = copy->mergeImportedChatDb(path, key);
        copyState = stateOf(*copy);
        copyAttached = !copy->executeQuery("SELECT 1 FROM pragma_database_list WHERE name = 'DL';").empty();
        return merged;
    }

    // What the merge may change, in one text.
    static std::string stateOf(Database& database) {
        return getFirstRowText(
            database.executeQuery(
                "SELECT (SELECT group_concat(id || ':' || created, ' ') FROM (SELECT * FROM rooms ORDER BY id)) "
                "|| ' | ' || (SELECT group_concat(id || ':' || migration_status, ' ') FROM "
                "(SELECT * FROM attachments ORDER BY id)) || ' | ' || (SELECT group_concat(id, ' ') FROM "
                "(SELECT id FROM messages ORDER BY id)) AS state;"),
            "state");
    }

    std::string rows(const std::string& sqlText) {
        return getFirstRowText(sql("SELECT group_concat(v, ' ') AS v FROM (" + sqlText + ");"), "v");
    }

    std::string copyState;
    bool copyAttached = false;
};

const std::string kUntouched = "fresh:1 | a-new:0 | m-fresh shared";

TEST_F(ChatMigration, MergeTakesTheOldDevicesChatsAndDeployReplacesTheMainDatabase) {
    ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
    EXPECT_FALSE(copyAttached);
    ASSERT_TRUE(db->deployMergedDb(""));

    // The same object, open again, now on the merged file.
    EXPECT_TRUE(db->isOpen());
    EXPECT_EQ(rows("SELECT id || ':' || created AS v FROM rooms ORDER BY id"), "r-created:7 r-pending:2");
    EXPECT_EQ(rows("SELECT userid || '@' || roomid AS v FROM users_rooms"), "grace@r-created");
    EXPECT_EQ(rows("SELECT roomid || '/' || listid AS v FROM rooms_lists"), "r-created/team-1");
    // Messages of rooms that are gone stay; a message id on both sides keeps the copy's row.
    EXPECT_EQ(rows("SELECT id AS v FROM messages ORDER BY id"), "m-fresh m-old shared");
    EXPECT_EQ(getFirstRowText(db->getMessage("shared"), "content"), "copy's version");
    EXPECT_EQ(rows("SELECT id || ':' || migration_status AS v FROM attachments ORDER BY id"), "a-new:2 a-old:2");
    // A moved attachment keeps its name but none of the old device's paths until its file arrives.
    EXPECT_EQ(rows("SELECT filename || ':' || ifnull(filepath, '-') || ':' || ifnull(thumbnailpath, '-') AS v "
                   "FROM attachments WHERE id = 'a-old'"),
              "photo.jpg:-:-");
    EXPECT_EQ(rows("SELECT id AS v FROM standard_messages ORDER BY id"), "own-new own-old");
    for (const char* table : {"calls", "call_streams", "favorites", "last_seen", "local_settings", "locations",
                              "messages_attachments", "messages_delivered", "messages_locations"}) {
        EXPECT_EQ(rowCount(table), 1) << table;
    }
    EXPECT_EQ(getFirstRowDouble(sql("SELECT longitude FROM locations;"), "longitude"), 12.5);
    // Persons and the account stay the new device's own.
    EXPECT_EQ(rowCount("users"), 0);
    EXPECT_EQ(getFirstRowText(db->getSystems(), "name"), "Example");

    EXPECT_FALSE(std::filesystem::exists(db->getMigrationCopyPath()));
    Database backup(mainPath + ".old", "", testKey(), false);
    EXPECT_EQ(stateOf(backup), kUntouched);
}

TEST_F(ChatMigration, OlderChatDatabaseIsUpgradedBeforeItIsMerged) {
    createOldDevice("2.9");
    ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
    ASSERT_TRUE(db->deployMergedDb(""));
    EXPECT_EQ(rows("SELECT id || ':' || retries || ':' || last_failure_time AS v FROM messages WHERE id = 'm-old'"),
              "m-old:0:0");
    EXPECT_EQ(rows("SELECT id || ':' || created AS v FROM rooms ORDER BY id"), "r-created:7 r-pending:2");
    EXPECT_EQ(schemaVersion(*std::make_shared<Database>(importedPath, "", oldKey(), false)), "4.2");
}

// Whatever makes the merge fail, it reports false, the copy keeps every row it had, and the
// imported database is not left attached.
TEST_F(ChatMigration, FailedMergeLeavesTheCopyAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        SecureBytes key;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"missing file", [this] { std::filesystem::remove(importedPath); }, oldKey(),
         "Migration: Exception: Imported database does not exist: " + importedPath},
        {"empty file", [this] { FileUtils::writeFile(importedPath, std::string()); }, oldKey(),
         "Migration: Exception: "},
        {"version outside the chain",
         [this] { Database(importedPath, "", oldKey(), false).executeQuery("UPDATE meta SET version = '9.9';"); },
         oldKey(), "Migration: Exception: Wrong database version"},
        {"wrong key", [] {}, testKey(), "Migration: Exception: "},
        // The attachments are merged before the messages, whose columns no longer match.
        {"merge statement that fails",
         [this] {
             Database(importedPath, "", oldKey(), false).executeQuery("ALTER TABLE messages ADD extra INT;");
         },
         oldKey(), "Merge failed! Database error"},
        {"table that is not plain",
         [this] {
             Database(importedPath, "", oldKey(), false)
                 .executeQuery("CREATE TRIGGER grow AFTER INSERT ON rooms BEGIN SELECT 1; END;");
         },
         oldKey(), "Merge failed! Downloaded image refused: table rooms has a trigger"},
        // A file cut short or changed on the way is refused before anything is read into the
        // copy, whichever table its damaged pages hold.
        {"truncated file", [this] { cutTo(std::filesystem::file_size(importedPath) / 2); }, oldKey(),
         "Migration: Exception: "},
        {"page changed on the way", [this] { flipByteAt(pageOffset("users") + 100); }, oldKey(),
         "Migration: Exception: "},
        // Pages that decrypt, but two tables share one: every table reads, yet the file is
        // not whole.
        {"tables that share a page",
         [this] {
             rewriteSchema("UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = "
                           "'users') WHERE name = 'favorites';");
         },
         oldKey(), "Migration: Exception: Imported database fails its integrity check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        createOldDevice("4.1");
        c.prepare();
        log.clear();
        EXPECT_FALSE(mergeIntoCopy(importedPath, c.key));
        EXPECT_TRUE(log.mentionsAtLevel(0, c.logged));
        EXPECT_EQ(copyState, kUntouched);
        EXPECT_FALSE(copyAttached);
    }
    // A missing file is not created by the attempt.
    std::filesystem::remove(importedPath);
    EXPECT_FALSE(mergeIntoCopy(importedPath, oldKey()));
    EXPECT_FALSE(std::filesystem::exists(importedPath));
}

TEST_F(ChatMigration, DeployReplacesTheBackupOfAnEarlierMigration) {
    ASSERT_TRUE(FileUtils::writeFile(mainPath + ".old", std::string("backup of an earlier migration")));
    ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
    ASSERT_TRUE(db->deployMergedDb(""));
    EXPECT_EQ(rows("SELECT id AS v FROM rooms ORDER BY id"), "r-created r-pending");
    Database backup(mainPath + ".old", "", testKey(), false);
    EXPECT_EQ(stateOf(backup), kUntouched);
}

// Where the files cannot be swapped, the deploy says so, and the old database stays in
// place and open.
TEST_F(ChatMigration, DeployThatCannotSwapTheFilesKeepsTheOldDatabase) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string mergedPath;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"backup place taken",
         [this] {
             std::filesystem::create_directory(mainPath + ".old");
             FileUtils::writeFile(mainPath + ".old/kept", std::string("x"));
         },
         "", "Migration: ERROR: Existing main DB could not be backed up."},
        {"merged file missing", [] {}, dir.file("no-such-merged.sqlite"),
         "ERROR: Migration: Merged DB could not be renamed. --> Re-deploy old main DB!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
        c.prepare();
        log.clear();
        EXPECT_FALSE(db->deployMergedDb(c.mergedPath));
        EXPECT_TRUE(log.mentionsAtLevel(0, c.logged));
        EXPECT_TRUE(db->isOpen());
        EXPECT_EQ(stateOf(*db), kUntouched);
        EXPECT_TRUE(std::filesystem::exists(db->getMigrationCopyPath()));
        std::filesystem::remove_all(mainPath + ".old");
    }
}

// A process killed at any step of the deploy leaves a database with the user's data at the
// main path, the old one or the merged one, which the next start opens.
TEST_F(ChatMigration, DeployKilledAtAnyStepLeavesTheUsersDataForTheNextStart) {
    for (const char* step : {"Migration: backing up the main DB", "Migration: putting the merged DB in place",
                             "Migration: merged DB in place"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
        const std::string before = stateOf(*db);
        db->close();
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const LineCallback kill([step](const char* line) {
                if (std::string(line).find(step) != std::string::npos) {
                    ::_exit(0);
                }
            });
            db->deployMergedDb("");
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        Database started(mainPath, "", testKey(), false);
        const std::string state = stateOf(started);
        EXPECT_TRUE(state == before || state == copyState) << state;
    }
}

// An earlier version's deploy, killed between its renames, left only the backup and the
// migration copy: the next start takes the backup back instead of creating an empty database.
TEST_F(ChatMigration, StartWithoutTheMainFileRestoresItsBackup) {
    ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
    db->close();
    std::filesystem::rename(mainPath, mainPath + ".old");

    Database started(mainPath, "", testKey(), false);
    EXPECT_EQ(stateOf(started), kUntouched);
    EXPECT_FALSE(std::filesystem::exists(mainPath + ".old"));
    EXPECT_TRUE(log.mentionsAtLevel(0, "Migration: main DB missing, restoring its backup"));
}

// The write-ahead log of a connection that stays open on either file would be replayed onto
// the other database once the names are swapped.
TEST_F(ChatMigration, DeployIsRefusedWhileAnotherConnectionHasEitherFileOpen) {
    ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
    for (const std::string& path : {mainPath, db->getMigrationCopyPath()}) {
        SCOPED_TRACE(path);
        Database other(path, "", testKey(), false);
        other.executeQuery("UPDATE rooms SET subject = 'Changed elsewhere' WHERE id = 'fresh';");
        log.clear();
        EXPECT_FALSE(db->deployMergedDb(""));
        EXPECT_TRUE(log.mentionsAtLevel(0, path + " is open elsewhere"));
        EXPECT_TRUE(db->isOpen());
        EXPECT_EQ(stateOf(*db), kUntouched);
    }
    EXPECT_EQ(rows("SELECT subject AS v FROM rooms"), "Changed elsewhere");
    ASSERT_TRUE(db->deployMergedDb(""));
    EXPECT_EQ(rows("SELECT id AS v FROM rooms ORDER BY id"), "r-created r-pending");
    EXPECT_EQ(rows("SELECT subject AS v FROM rooms WHERE subject = 'Changed elsewhere'"), "");
}

// A statement of another thread while the files are swapped waits for the deploy, instead
// of opening the main path again while no database is there.
TEST_F(ChatMigration, OtherThreadsWaitUntilTheFilesAreSwapped) {
    ASSERT_TRUE(mergeIntoCopy(importedPath, oldKey()));
    // Error lines only: a detail line of the reader would wait for the callback below, which
    // holds the log while the deploy is half-way.
    setLogLevel(0);
    std::thread reader;
    std::string seen;
    {
        LineCallback midSwap([&](const char* line) {
            if (std::string(line).find("Merged DB could not be renamed") == std::string::npos) {
                return;
            }
            reader = std::thread([&] {
                try {
                    seen = getFirstRowText(db->getRoomById("fresh"), "subject");
                } catch (const std::runtime_error& error) {
                    seen = error.what();
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        EXPECT_FALSE(db->deployMergedDb(dir.file("no-such-merged.sqlite")));
    }
    setLogLevel(6);
    ASSERT_TRUE(reader.joinable());
    reader.join();
    EXPECT_EQ(seen, "New device");
    EXPECT_EQ(stateOf(*db), kUntouched);
}

} // namespace
} // namespace vantorel::test
