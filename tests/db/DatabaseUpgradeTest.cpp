// Upgrades of main and login databases from the versions earlier program versions left.

#include "ExceptionText.h"
#include "SchemaInspector.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "db/DatabaseError.h"
#include "db/SchemaUpgradeChain.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace vantorel::test {
namespace {

using SchemaRows = std::vector<SchemaInspector::Row>;

// Opens no database itself: each test creates one at the version it starts from, adds rows that
// fit that version's layout, and runs the upgrade on it.
class MainDatabaseUpgrade : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("vantorel_main.sqlite");

    // The layout of a new file taken through the whole chain (before index maintenance).
    std::vector<std::string> currentLayout() {
        // Uses a file of its own beside path, so a test can ask for the reference layout while its
        // own database is open.
        const std::string reference = dir.file("reference.sqlite");
        auto database = createMainDatabaseAt(reference, "4.2");
        return SchemaInspector(reference, testKeyText).describe();
    }

    // Opens a separate connection for each call, so it shows committed rows only.
    SchemaRows rows(const std::string& sql) { return SchemaInspector(path, testKeyText).query(sql); }
};

TEST_F(MainDatabaseUpgrade, EveryVersionOfTheChainReachesTheCurrentLayoutInOneCall) {
    const auto expected = currentLayout();
    // Walks the chain's own list, so a step added to it is tested as a starting point without a
    // change here. The final version is written out, though, and has to be raised here and in
    // currentLayout when the chain grows.
    for (const SchemaUpgradeStep& step : SchemaUpgradeChain::mainDatabase().steps) {
        SCOPED_TRACE(step.from);
        const std::string file = dir.file(std::string("from-") + step.from + ".sqlite");
        auto database = createMainDatabaseAt(file, step.from);
        database->upgradeMainDatabase();
        EXPECT_EQ(schemaVersion(*database), "4.2");
        // The reference has had no index maintenance, and upgradeMainDatabase does none either, so
        // the two descriptions can be compared directly.
        EXPECT_EQ(SchemaInspector(file, testKeyText).describe(), expected);
    }
}

TEST_F(MainDatabaseUpgrade, CurrentVersionIsLeftAlone) {
    auto database = createMainDatabaseAt(path, "4.2");
    // If the upgrade ran any step that rebuilt or emptied this table, the row would be gone
    // afterwards.
    database->executeQuery("INSERT INTO keyvalue (keyword, value) VALUES ('k', 'v');", {}, false);
    database->upgradeMainDatabase();
    EXPECT_EQ(rows("SELECT keyword, value FROM keyvalue"), (SchemaRows{{"k", "v"}}));
}

TEST_F(MainDatabaseUpgrade, FromVersion2_0AttachmentsAndTheirLinksAreDiscarded) {
    auto database = createMainDatabaseAt(path, "2.0");
    database->executeScript("INSERT INTO attachments (id, status, contentType) VALUES ('a1', 1, 0);"
                            "INSERT INTO messages_attachments (messageid, attachmentid) VALUES ('m1', 'a1');",
                            false);
    database->upgradeMainDatabase();
    // Both tables are checked, since a link that outlived its attachment would point to nothing.
    EXPECT_TRUE(rows("SELECT * FROM attachments").empty());
    EXPECT_TRUE(rows("SELECT * FROM messages_attachments").empty());
}

TEST_F(MainDatabaseUpgrade, FromVersion2_10LastSeenTimesBecomeReadStates) {
    auto database = createMainDatabaseAt(path, "2.10");
    database->executeScript(
        // id, roomid, type, status, sent, globalid
        "INSERT INTO messages (id, roomid, userid, content, type, status, sent, globalid) VALUES "
        "('old', 'r1', 'me', 'x', 0, 3, 100, 'g-old'),"
        "('new', 'r1', 'me', 'x', 0, 3, 300, 'g-new'),"
        "('info', 'r1', 'me', 'x', 4, 3, 100, 'g-info'),"
        "('reaction', 'r1', 'me', 'x', 6, 3, 100, 'g-reaction'),"
        "('pending', 'r1', 'me', 'x', 0, 4, 100, 'g-pending'),"
        "('other', 'r2', 'me', 'x', 0, 1, 100, 'g-other');"
        "INSERT INTO last_seen (roomid, userid, last_seen) VALUES ('r1', 'bob', 200), ('r1', 'eve', 300);",
        false);
    database->upgradeMainDatabase();
    // A message gets a row for each user whose last_seen is not before its sent time, and read
    // takes the last_seen value. 'old' (100) counts for bob (200) and eve (300); 'new' (300) only
    // for eve, as equal times count. Types 4 and 6 and status 4 give no row, and room r2 has no
    // last_seen entry. Delivered stays NULL because the old data didn't hold it.
    EXPECT_EQ(rows("SELECT globalid, userid, delivered, read FROM messages_status ORDER BY globalid, userid"),
              (SchemaRows{{"g-new", "eve", std::nullopt, "300"},
                    {"g-old", "bob", std::nullopt, "200"},
                    {"g-old", "eve", std::nullopt, "300"}}));
}

TEST_F(MainDatabaseUpgrade, FromVersion2_14StoredGlobalIdsAreRegistered) {
    auto database = createMainDatabaseAt(path, "2.14");
    database->executeScript(
        "INSERT INTO messages (id, roomid, userid, content, type, status, sent, globalid) VALUES "
        "('m1', 'r', 'u', 'x', 0, 1, 1, 'g1'), ('m2', 'r', 'u', 'x', 0, 1, 2, NULL);",
        false);
    database->upgradeMainDatabase();
    // m2 has no global id, so it has to be skipped and not registered as a NULL entry.
    EXPECT_EQ(rows("SELECT globalid FROM message_ids"), (SchemaRows{{"g1"}}));
}

TEST_F(MainDatabaseUpgrade, FromVersion2_19UsersWithoutCompanyCountAsDeleted) {
    auto database = createMainDatabaseAt(path, "2.19");
    database->executeScript("INSERT INTO users (id, sipid, server_userid, company) VALUES "
                            "('with', 's1', 'w', 'ACME'), ('without', 's2', 'wo', NULL);",
                            false);
    database->upgradeMainDatabase();
    // The missing company is the only sign the old layout gives, so the upgrade turns NULL into
    // deleted = 1 and any other user here into 0.
    EXPECT_EQ(rows("SELECT id, deleted FROM users ORDER BY id"), (SchemaRows{{"with", "0"}, {"without", "1"}}));
}

TEST_F(MainDatabaseUpgrade, FromVersion2_21ExistingRoomsAndMembersStartAsAdministrators) {
    auto database = createMainDatabaseAt(path, "2.21");
    // Neither insert names an admin column; the value 1 checked below comes from the upgrade.
    database->executeScript("INSERT INTO rooms (id, created) VALUES ('r1', 1);"
                            "INSERT INTO users_rooms (userid, roomid) VALUES ('u1', 'r1');",
                            false);
    database->upgradeMainDatabase();
    EXPECT_EQ(rows("SELECT admin FROM rooms"), (SchemaRows{{"1"}}));
    EXPECT_EQ(rows("SELECT admin FROM users_rooms"), (SchemaRows{{"1"}}));
}

TEST_F(MainDatabaseUpgrade, VersionsOutsideTheChainAreRefusedAndLeftUnchanged) {
    // A later program's version, one that never existed, near misses of real ones, an empty table.
    const std::vector<std::optional<std::string>> versions{"3.0",  "4.3", "5.0",       "2.9 ",
                                                           "2.09", "",    std::nullopt};
    for (const auto& version : versions) {
        SCOPED_TRACE(version.value_or("(no row)"));
        // The missing row gets the name "none", which keeps its file apart from that of the empty
        // version text.
        const std::string file = dir.file("refused-" + version.value_or("none") + ".sqlite");
        // Starts from a real 2.9 layout and changes only the version entry, so the refusal can
        // have no other cause than that entry.
        auto database = createMainDatabaseAt(file, "2.9");
        if (version) {
            database->executeQuery("UPDATE meta SET version = ?;", {DatabaseValue(*version)}, false);
        } else {
            database->executeQuery("DELETE FROM meta;", {}, false);
        }
        // Taken after the version was changed, so any difference found later was made by the
        // upgrade call.
        const auto before = SchemaInspector(file, testKeyText).describe();

        EXPECT_EQ(exceptionText([&] { database->upgradeMainDatabase(); }), "Wrong database version");

        EXPECT_EQ(SchemaInspector(file, testKeyText).describe(), before);
        // An empty text and a missing row both read as "" here.
        EXPECT_EQ(schemaVersion(*database), version.value_or(""));
    }
}

TEST_F(MainDatabaseUpgrade, FileWithoutVersionTableFailsWithTheConnectionsError) {
    auto database = std::make_shared<Database>(path, "", testKey(), false);
    // The version query itself fails on the missing table, so the error differs from the "Wrong
    // database version" given for a version that was read but isn't known.
    EXPECT_EQ(exceptionText([&] { database->upgradeMainDatabase(); }), "Database error");
}

TEST_F(MainDatabaseUpgrade, FailingStepLeavesThePreviousVersionWholeAndUsable) {
    auto database = createMainDatabaseAt(path, "2.7");
    // A row in an older table, used below to show that the rollback keeps the data and the
    // connection can still read it.
    database->executeQuery("INSERT INTO rooms (id, created) VALUES ('r1', 1);", {}, false);
    // Step 2.7 -> 2.8 adds three message columns and an index before it creates this table,
    // so with the table already there it fails part way through.
    database->executeQuery("CREATE TABLE list_favorites( listid TEXT PRIMARY KEY );", {}, false);
    // Includes the obstacle table, which the rollback has to leave in place because it was there
    // before the step.
    const auto before = SchemaInspector(path, testKeyText).describe();

    EXPECT_EQ(exceptionText([&] { database->upgradeMainDatabase(); }), "Database error");

    EXPECT_EQ(schemaVersion(*database), "2.7");
    EXPECT_EQ(SchemaInspector(path, testKeyText).describe(), before); // no globalid column, no index
    EXPECT_EQ(getFirstRowText(database->executeQuery("SELECT id FROM rooms;", {}, false), "id"), "r1");

    // Once the obstacle is gone the same step runs from its start and the chain completes.
    database->executeQuery("DROP TABLE list_favorites;", {}, false);
    database->upgradeMainDatabase();
    EXPECT_EQ(schemaVersion(*database), "4.2");
    // Equality with the reference also shows that the failed attempt left nothing behind that the
    // second run would have added to.
    EXPECT_EQ(SchemaInspector(path, testKeyText).describe(), currentLayout());
}

// The commit of step 2.16 -> 2.17 fails: a trigger records each new version under a deferred
// foreign key that no row satisfies. The step must not stay half-open for the next ones.
TEST_F(MainDatabaseUpgrade, FailedCommitEndsTheUpgradeWithTheStepRolledBack) {
    auto database = createMainDatabaseAt(path, "2.16");
    // Because the foreign key is deferred, the trigger's insert is accepted when the step updates
    // meta, and the violation is only raised at COMMIT. All statements of the step succeed and
    // just its end fails, unlike in the test above.
    database->executeScript("CREATE TABLE known_versions(version TEXT PRIMARY KEY);"
                            "CREATE TABLE version_log(version TEXT REFERENCES known_versions(version) "
                            "DEFERRABLE INITIALLY DEFERRED);"
                            "CREATE TRIGGER log_version AFTER UPDATE ON meta BEGIN "
                            "INSERT INTO version_log VALUES (new.version); END;",
                            false);
    database->executeQuery("PRAGMA foreign_keys=ON;");
    const auto before = SchemaInspector(path, testKeyText).describe();

    try {
        database->upgradeMainDatabase();
        ADD_FAILURE() << "the upgrade went through";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), "Error finalizing SQL.");
        // The extended code names the foreign key, which proves that the commit failed for the
        // intended reason. SQLite keeps the transaction open after such a failure, so the upgrade
        // has to roll it back itself.
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }

    EXPECT_EQ(schemaVersion(*database), "2.16");
    EXPECT_EQ(SchemaInspector(path, testKeyText).describe(), before); // no keyvalue table, state kept
    EXPECT_NO_THROW(database->executeScript("BEGIN; COMMIT;"));       // no transaction left open

    // With the trigger gone, version changes are no longer logged and the commits go through. The
    // two helper tables stay, so only the version is compared and not the layout.
    database->executeQuery("DROP TRIGGER log_version;");
    database->upgradeMainDatabase();
    EXPECT_EQ(schemaVersion(*database), "4.2");
}

TEST(LoginDatabaseUpgrade, StoredKeyUrlBecomesKeyDownloadEndpoints) {
    struct Case {
        const char* name;
        const char* credentials; // rows for the login database at 1.0
        SchemaRows endpoints;          // domain, functionality, method, url in insertion order
    };
    // A URL on vrmq01 yields two endpoints, itself and the same path on vrmq02. Any other server
    // yields just its own URL, and without a credentials row no endpoint is made.
    const std::vector<Case> cases{
        {"first key server gets the second as fail-over",
         "INSERT INTO credentials (domain, remote_key_url) VALUES ('example.org', "
         "'https://vrmq01.example.org/key');",
         {{"example.org", "remoteKeyDownload", "GET", "https://vrmq01.example.org/key"},
          {"example.org", "remoteKeyDownload", "GET", "https://vrmq02.example.org/key"}}},
        {"other server alone",
         "INSERT INTO credentials (domain, remote_key_url) VALUES ('example.org', "
         "'https://keys.example.org/k');",
         {{"example.org", "remoteKeyDownload", "GET", "https://keys.example.org/k"}}},
        {"no credentials", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("vantorel_login.sqlite");
        auto database = createLoginDatabaseAt(path, "1.0");
        database->executeScript(c.credentials, false);
        database->upgradeLoginDatabase();
        EXPECT_EQ(schemaVersion(*database), "2.0");
        // Ordered by id because the sequence is part of the result: the stored server has to come
        // before its fail-over.
        EXPECT_EQ(SchemaInspector(path, "").query(
                      "SELECT domain, functionality, method, url FROM server_endpoints ORDER BY id"),
                  c.endpoints);
    }
}

TEST(LoginDatabaseUpgrade, VersionOutsideTheChainIsRefused) {
    TempDir dir;
    // Created at the login chain's final version, so without the update below the upgrade would
    // have nothing to refuse.
    auto database = createLoginDatabaseAt(dir.file("vantorel_login.sqlite"), "2.0");
    database->executeQuery("UPDATE meta SET version = '4.1';", {}, false); // a main database's version
    EXPECT_EQ(exceptionText([&] { database->upgradeLoginDatabase(); }), "Wrong database version");
}

} // namespace
} // namespace vantorel::test
