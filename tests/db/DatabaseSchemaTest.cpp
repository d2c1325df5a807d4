// The layout a new database file reaches: tables, column order and declarations, indexes.

#include "ExpectedLayout.h"
#include "SchemaInspector.h"
#include "TempDir.h"
#include "TestDatabases.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vantorel::test {
namespace {

// Keeps the order of the list, which matters because callers compare the result with the
// inspector's table list as a vector, so a table in the wrong place fails just like a missing one.
std::vector<std::string> namesOf(const std::vector<TableLayout>& tables) {
    std::vector<std::string> names;
    for (const auto& [name, columns] : tables) {
        names.push_back(name);
    }
    return names;
}

// Checks with EXPECT rather than ASSERT, so one table that differs doesn't hide the tables after
// it; the trace adds the table's name to each failure.
void expectColumns(SchemaInspector& inspector, const std::vector<TableLayout>& tables) {
    for (const auto& [table, columns] : tables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(inspector.columns(table), columns);
    }
}

class MainDatabaseLayout : public ::testing::Test {
protected:
    // Declared before path because members are initialised in declaration order and path is built
    // from it. GoogleTest makes a new fixture object for each test, so tests share no file.
    TempDir dir;
    std::string path = dir.file("vantorel_main.sqlite");
};

TEST_F(MainDatabaseLayout, NewFileReachesCurrentVersionWithEveryTableInCreationOrder) {
    auto database = openMainDatabase(path);
    EXPECT_EQ(schemaVersion(*database), "4.2");

    SchemaInspector inspector(path, testKeyText);
    auto expected = namesOf(mainDatabaseTables());
    expected.push_back("sqlite_stat1"); // made by the planner statistics of the index maintenance
    EXPECT_EQ(inspector.tables(), expected);
}

TEST_F(MainDatabaseLayout, ColumnsStandInStoredOrderWithTheirDeclarations) {
    // The test doesn't keep the returned pointer. The layout is then read through the inspector's
    // own connection, from what was stored in the file.
    openMainDatabase(path);
    SchemaInspector inspector(path, testKeyText);
    expectColumns(inspector, mainDatabaseTables());
}

TEST_F(MainDatabaseLayout, IndexMaintenanceLeavesExactlyTheCurrentIndexes) {
    openMainDatabase(path);
    SchemaInspector inspector(path, testKeyText);
    EXPECT_EQ(inspector.indexes(), mainDatabaseIndexes());
}

TEST_F(MainDatabaseLayout, ChainAloneLeavesTheIndexesThatMaintenanceReplaces) {
    // Built directly instead of through openMainDatabase, so that the chain and ensureIndexes run
    // as two separate steps and the indexes can be looked at in between.
    auto database = std::make_shared<Database>(path, schemaCreationScript, testKey(), false);
    database->upgradeMainDatabase();
    SchemaInspector inspector(path, testKeyText);
    // A copy of the list as it stands before maintenance. The last check has to ask the inspector
    // again, since this copy doesn't follow later changes.
    const auto indexes = inspector.indexes();
    for (const char* dropped : {"messages_roomid ON messages (roomid)",
                                "messages_attachments_attachmentid ON messages_attachments (attachmentid)",
                                "messages_attachments_messageid ON messages_attachments (messageid)"}) {
        EXPECT_NE(std::find(indexes.begin(), indexes.end(), dropped), indexes.end()) << dropped;
    }
    EXPECT_EQ(
        std::find(indexes.begin(), indexes.end(), "messages_roomid_sent ON messages (roomid, sent DESC)"),
        indexes.end());

    // Maintenance now drops the three single-column indexes found above and adds
    // messages_roomid_sent, which ends in the same set that openMainDatabase leaves.
    database->ensureIndexes();
    EXPECT_EQ(inspector.indexes(), mainDatabaseIndexes());
}

TEST_F(MainDatabaseLayout, IndexMaintenanceIsRepeatable) {
    openMainDatabase(path);
    // The second open meets a file whose indexes are already current, so maintenance has to
    // neither fail on existing indexes nor leave doubles.
    auto reopened = openMainDatabase(path);
    SchemaInspector inspector(path, testKeyText);
    EXPECT_EQ(inspector.indexes(), mainDatabaseIndexes());
}

TEST_F(MainDatabaseLayout, LowMemoryModeSkipsPlannerStatistics) {
    openMainDatabase(path, true);
    SchemaInspector inspector(path, testKeyText);
    // The expected list has no sqlite_stat1 here, unlike after a normal open, while the index list
    // below is the same in both modes.
    EXPECT_EQ(inspector.tables(), namesOf(mainDatabaseTables()));
    EXPECT_EQ(inspector.indexes(), mainDatabaseIndexes());
}

TEST_F(MainDatabaseLayout, JournalIsWriteAheadLog) {
    auto database = openMainDatabase(path);
    EXPECT_EQ(getFirstRowTextAt(database->executeQuery("pragma journal_mode;", {}, false), 0), "wal");
    database.reset();
    // The mode is stored in the file: a later connection finds it too.
    SchemaInspector inspector(path, testKeyText);
    EXPECT_EQ(inspector.query("pragma journal_mode;").at(0).at(0), "wal");
}

TEST_F(MainDatabaseLayout, NocaseIdsAreFoundWhateverTheirCase) {
    auto database = openMainDatabase(path);
    // Stored in capitals and looked up in small letters below. Under SQLite's default binary
    // comparison the lookup would return 0 rows, so the expected 1 depends on the collation
    // declared for the id column.
    database->executeQuery("INSERT INTO rooms (id, created) VALUES ('ROOM-ABC', 0);", {}, false);
    database->executeQuery(
        "INSERT INTO users (id, sipid, server_userid) VALUES ('Alice@Example.ORG', 'sip:A@x', 'A');", {},
        false);

    EXPECT_EQ(database->executeQuery("SELECT id FROM rooms WHERE id = ?;", {DatabaseValue("room-abc")}, false)
                  .size(),
              1u);
    EXPECT_EQ(
        database
            ->executeQuery("SELECT id FROM users WHERE id = ?;", {DatabaseValue("alice@example.org")}, false)
            .size(),
        1u);
}

TEST_F(MainDatabaseLayout, MessageStatusTakesOneRowPerMessageAndRecipient) {
    auto database = openMainDatabase(path);
    const std::string insert =
        "INSERT INTO messages_status (globalid, userid, delivered, read) VALUES (?, ?, 1, 2);";
    database->executeQuery(insert, {DatabaseValue("g1"), DatabaseValue("u1")}, false);
    database->executeQuery(insert, {DatabaseValue("g1"), DatabaseValue("u2")}, false);
    // Repeats the pair g1/u1. The second insert shared only the globalid and went through, so
    // uniqueness covers both columns together and not globalid alone.
    EXPECT_THROW(database->executeQuery(insert, {DatabaseValue("g1"), DatabaseValue("u1")}, false),
                 std::runtime_error);
}

TEST(LoginDatabaseLayout, NewFileHasCredentialsFeaturesAndEndpoints) {
    TempDir dir;
    const std::string path = dir.file("vantorel_login.sqlite");
    auto database = openLoginDatabase(path);
    // The login database counts its versions separately from the main one: its current version is
    // 2.0 while the main database is at 4.2.
    EXPECT_EQ(schemaVersion(*database), "2.0");

    SchemaInspector inspector(path, "");
    EXPECT_EQ(inspector.tables(), namesOf(loginDatabaseTables()));
    expectColumns(inspector, loginDatabaseTables());
    EXPECT_EQ(inspector.indexes(), loginDatabaseIndexes());
}

} // namespace
} // namespace vantorel::test
