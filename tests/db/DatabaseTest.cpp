// Whole-database operations: domain, versions, room repairs, local setting lookup, migration copy.

#include "LogLines.h"
#include "RawConnection.h"
#include "SchemaInspector.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "db/DatabaseError.h"
#include "misc/FileUtils.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>

namespace vantorel::test {
namespace {

// Opens a current main database for each test. The members depend on each other in declaration
// order: the directory gives the path and the path opens the database. They are destroyed in
// reverse, so the database pointer goes before the directory.
class MainDatabase : public ::testing::Test {
protected:
    using Rows = std::vector<SchemaInspector::Row>;

    TempDir dir;
    std::string path = dir.file("vantorel_main.sqlite");
    std::shared_ptr<Database> database = openMainDatabase(path);

    // Takes several statements in one string, which the tests use to clear a table and fill it
    // again in one call.
    void run(const std::string& sql) { database->executeScript(sql, false); }
    // Reads through a separate connection opened for this one call, so it sees what the database
    // has committed to the file and not the state of the connection under test.
    Rows rows(const std::string& sql) { return SchemaInspector(path, testKeyText).query(sql); }
};

TEST(Database, JournalSettingsAreReportedOnlyInVerboseLogging) {
    TempDir dir;
    LogLines log;
    const std::vector<std::string> reports{"journal_mode: ", "synchronous: ", "journal_size_limit: "};

    setLogLevel(3); // verbose level 1
    // An unnamed object that is gone at the end of the statement. The log lines checked below are
    // therefore the ones written by opening and closing a database.
    Database(dir.file("verbose.sqlite"), schemaCreationScript, testKey(), false);
    EXPECT_TRUE(log.has("journal_mode: wal"));
    for (const std::string& report : reports) {
        // Looks for the name right after the log's separator, so the text only counts where a
        // message begins with it.
        EXPECT_TRUE(log.mentions("| " + report)) << report;
    }

    // The verbose lines have to go first, otherwise the EXPECT_FALSE checks below would find the
    // reports of the first database.
    log.clear();
    setLogLevel(2); // information
    Database(dir.file("quiet.sqlite"), schemaCreationScript, testKey(), false);
    for (const std::string& report : reports) {
        EXPECT_FALSE(log.mentions("| " + report)) << report;
    }
}

TEST_F(MainDatabase, KnowsWhichKindOfDatabaseItIs) {
    EXPECT_TRUE(database->tableExists("local_settings"));
    EXPECT_FALSE(database->tableExists("exceptions"));
    EXPECT_FALSE(database->tableExists("messages_roomid")); // an index, not a table
    EXPECT_TRUE(database->hasSystemsTable());
    EXPECT_FALSE(database->hasCredentialsTable());

    auto login = openLoginDatabase(dir.file("vantorel_login.sqlite"));
    EXPECT_FALSE(login->hasSystemsTable());
    EXPECT_TRUE(login->hasCredentialsTable());
}

TEST_F(MainDatabase, DomainComesFromTheAccountRow) {
    // Without an account row the domain is an empty string and not an error.
    EXPECT_EQ(database->getDomain(), "");
    run("INSERT INTO systems (domain, name) VALUES ('example.org', 'Example');");
    EXPECT_EQ(database->getDomain(), "example.org");
}

TEST(Database, DomainOfLoginDatabaseComesFromCredentialsAndOtherwiseIsEmpty) {
    TempDir dir;
    // A login database has no systems table, so the domain can only come from its credentials row.
    auto login = openLoginDatabase(dir.file("vantorel_login.sqlite"));
    login->executeScript("INSERT INTO credentials (domain, userid) VALUES ('example.org', 'me@example.org');",
                         false);
    EXPECT_EQ(login->getDomain(), "example.org");

    // Made from the creation script alone and never upgraded, so it has no domain to offer and the
    // lookup has to end in an empty string instead of an exception.
    auto bare = std::make_shared<Database>(dir.file("bare.sqlite"), schemaCreationScript, testKey(), false);
    EXPECT_EQ(bare->getDomain(), "");
}

TEST_F(MainDatabase, ServerVersionText) {
    struct Case {
        const char* account; // the systems row, or "" for none
        const char* expected;
    };
    // The text is major.minor.patch-build. The third case has 3, 1 and 207 but no major number,
    // and that alone makes the version unknown. The last case shows that 0 is a valid number for
    // the other parts: 12, 0, 0, 0 gives 12.0.0-0.
    const std::vector<Case> cases{
        {"", "Unknown (pre 5.3.1)"},
        {"INSERT INTO systems (domain) VALUES ('example.org');", "Unknown (pre 5.3.1)"},
        {"INSERT INTO systems (domain, server_version_minor, server_version_patch, server_version_build) "
         "VALUES ('example.org', 3, 1, 207);",
         "Unknown (pre 5.3.1)"},
        {"INSERT INTO systems (domain, server_version_major, server_version_minor, server_version_patch, "
         "server_version_build) VALUES ('example.org', 5, 3, 1, 207);",
         "5.3.1-207"},
        {"INSERT INTO systems (domain, server_version_major, server_version_minor, server_version_patch, "
         "server_version_build) VALUES ('example.org', 12, 0, 0, 0);",
         "12.0.0-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        // Each case starts from an empty table. For the case without an account the script is just
        // the DELETE.
        run(std::string("DELETE FROM systems;") + c.account);
        EXPECT_EQ(database->getServerVersion(), c.expected);
    }
}

TEST_F(MainDatabase, PhonebookVersionDecidesRoomSync) {
    struct Case {
        int major;
        int minor;
        bool newEnough;
    };
    // The versions compare as pairs of numbers. 2.10 is newer than 2.3, though it would sort
    // before it as text. 3.0 passes because of its major number although its minor is below 3, and
    // 1.9 fails although its minor is above 3.
    for (const Case c : {Case{2, 2, false}, Case{2, 3, true}, Case{2, 10, true}, Case{3, 0, true},
                         Case{1, 9, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        run("DELETE FROM systems; INSERT INTO systems (domain, phonebook_version_major, "
            "phonebook_version_minor) "
            "VALUES ('example.org', " +
            std::to_string(c.major) + ", " + std::to_string(c.minor) + ");");
        // The pair is checked as well as the decision, so a wrong answer can be traced to either
        // the reading or the comparison.
        EXPECT_EQ(database->getPhonebookVersion(), std::make_pair(c.major, c.minor));
        EXPECT_EQ(database->isPhonebookVersion23OrNewer(), c.newEnough);
    }
}

TEST_F(MainDatabase, StoredDataVersionsWithoutAccountRowAreZero) {
    EXPECT_EQ(database->getStoredDataVersion("phonebook"), std::make_pair(0, 0));
    EXPECT_EQ(database->getStoredDataVersion("settings"), std::make_pair(0, 0));
    // The missing row reads as version 0.0, which is below 2.3, so the check answers false without
    // needing a case of its own.
    EXPECT_FALSE(database->isPhonebookVersion23OrNewer());
}

TEST_F(MainDatabase, StoredDataVersionsAreReadPerKind) {
    // The pairs 2.3 and 1.7 share no number, so a mix-up between kinds or between major and minor
    // would show.
    run("INSERT INTO systems (domain, phonebook_version_major, phonebook_version_minor, "
        "settings_version_major, "
        "settings_version_minor) VALUES ('example.org', 2, 3, 1, 7);");
    EXPECT_EQ(database->getStoredDataVersion("phonebook"), std::make_pair(2, 3));
    EXPECT_EQ(database->getStoredDataVersion("settings"), std::make_pair(1, 7));
    // Keys match exactly: neither another case nor the longer column prefix phonebook_version is
    // accepted. An unknown key throws instead of returning 0.0, which would look like a missing
    // account row.
    for (const char* key : {"", "Phonebook", "users", "phonebook_version"}) {
        SCOPED_TRACE(key);
        // Caught by hand because EXPECT_THROW checks the type but not the message.
        try {
            database->getStoredDataVersion(key);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unknown version key");
        }
    }
}

TEST_F(MainDatabase, RoomRepairsMoveOnlyTheirOwnStatus) {
    // One room for each status from 0 to 7, with the status in its name, so after a repair every
    // row shows where it started and an unintended change is visible.
    for (int status = 0; status <= 7; ++status) {
        database->executeQuery("INSERT INTO rooms (id, created) VALUES (?, ?);",
                               {DatabaseValue("room-" + std::to_string(status)), DatabaseValue(status)},
                               false);
    }
    EXPECT_EQ(rows("SELECT id FROM rooms WHERE created = 0"), (Rows{{"room-0"}}));
    // ASSERT ends the test here if the list is empty, because front() on an empty vector is
    // undefined behaviour.
    ASSERT_EQ(database->getNotCreatedRooms().size(), 1u);
    EXPECT_EQ(database->getNotCreatedRooms().front().getText("id"), "room-0");

    database->resetPendingRoomCreations();
    // Only status 2 went back to 0. Room-0 was already there, and room-5 keeps its status until
    // the second repair.
    EXPECT_EQ(rows("SELECT id, created FROM rooms ORDER BY id"), (Rows{{"room-0", "0"},
                                                                       {"room-1", "1"},
                                                                       {"room-2", "0"},
                                                                       {"room-3", "3"},
                                                                       {"room-4", "4"},
                                                                       {"room-5", "5"},
                                                                       {"room-6", "6"},
                                                                       {"room-7", "7"}}));

    database->resetPendingRoomDeletions();
    // This repair takes status 5 back to 3 and touches nothing else, so room-2 keeps the 0 from
    // the first repair and room-3 stays at 3.
    EXPECT_EQ(rows("SELECT id, created FROM rooms ORDER BY id"), (Rows{{"room-0", "0"},
                                                                       {"room-1", "1"},
                                                                       {"room-2", "0"},
                                                                       {"room-3", "3"},
                                                                       {"room-4", "4"},
                                                                       {"room-5", "3"},
                                                                       {"room-6", "6"},
                                                                       {"room-7", "7"}}));
}

TEST_F(MainDatabase, LocalSettingLookup) {
    EXPECT_TRUE(database->findLocalSetting("missing").empty());
    database->setLocalSetting("Colour", "blue", 1);
    // Asks in small letters for a setting stored with a capital. The lookup ignores case, but the
    // row it returns keeps the stored spelling.
    const auto found = database->findLocalSetting("colour");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().getText("local_setting_id"), "Colour");
    EXPECT_EQ(found.front().getText("local_setting_value"), "blue");
    EXPECT_EQ(found.front().getInt("local_setting_version"), 1);
}

TEST(Database, LocalSettingLookupOnLoginDatabaseAsksNothing) {
    TempDir dir;
    auto login = openLoginDatabase(dir.file("vantorel_login.sqlite"));
    // The login database has no local_settings table: running the query would throw.
    EXPECT_TRUE(login->findLocalSetting("UserSettingVideoSize").empty());
}

// Adds 400 rows with values of 1000 characters, about 400,000 bytes in all, which the short-copy
// test needs to get past its file size limit. The letter follows from i % 26: key-0 holds 'a',
// key-7 holds 'h', and key-399 holds 'j' because 399 % 26 is 9.
class MigrationCopy : public MainDatabase {
protected:
    void SetUp() override {
        // Enough rows that the file spans many pages.
        for (int i = 0; i < 400; ++i) {
            database->setKeyValue("key-" + std::to_string(i),
                                  std::string(1000, static_cast<char>('a' + i % 26)));
        }
    }
};

TEST_F(MigrationCopy, CopyEqualsTheDatabaseFileAndTheDatabaseStaysUsable) {
    const std::string copy = database->getMigrationCopyPath();
    EXPECT_EQ(copy, path + ".migcopy");
    // A file already at the copy's path has to be replaced as a whole; leftover bytes of it would
    // break the comparison below.
    ASSERT_TRUE(FileUtils::writeFile(copy, std::string("an older, unrelated copy")));

    database->createMigrationCopy();

    // Equal byte for byte, so the rows from SetUp have to be in the main file by now and not only
    // in its log. Compared before the next write, which would change the original.
    EXPECT_EQ(FileUtils::readFile(copy), FileUtils::readFile(path));
    EXPECT_EQ(getFirstRowText(database->getKeyValue("key-399"), "value"), std::string(1000, 'a' + 399 % 26));
    // Written after the copy was made. Its absence from the copy below shows that the two files
    // are independent.
    database->setKeyValue("after", "copy");

    auto copied = std::make_shared<Database>(copy, "", testKey(), false);
    EXPECT_EQ(getFirstRowText(copied->getKeyValue("key-0"), "value"), std::string(1000, 'a'));
    EXPECT_TRUE(copied->getKeyValue("after").empty());
}

// While another connection to the file is open, committed transactions stay in the
// write-ahead log even when this connection closes; the copy must hold them all the same.
TEST_F(MigrationCopy, CopyHoldsWhatTheLogHoldsWhileAnotherConnectionIsOpen) {
    RawConnection other(path, testKeyText);
    // SQLite opens the file and its log at the first access and not when the connection is made,
    // so this read is what makes the second connection count as a user of the log.
    ASSERT_EQ(other.exec("SELECT count(*) FROM keyvalue;"), SQLITE_OK);
    database->setKeyValue("late", "row");
    // Makes sure the situation is real: with an empty log the test would pass even if the copy
    // ignored the log.
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);

    database->createMigrationCopy();

    auto copied = std::make_shared<Database>(database->getMigrationCopyPath(), "", testKey(), false);
    EXPECT_EQ(getFirstRowText(copied->getKeyValue("late"), "value"), "row");
    EXPECT_EQ(getFirstRowText(copied->getKeyValue("key-0"), "value"), std::string(1000, 'a'));
    EXPECT_EQ(getFirstRowText(database->getKeyValue("late"), "value"), "row");
}

// A reader that still needs the log keeps it from being emptied: no copy rather than one
// without the log's transactions.
TEST_F(MigrationCopy, CopyIsRefusedWhileAnotherConnectionReadsFromTheLog) {
    RawConnection reader(path, testKeyText);
    // BEGIN alone takes no lock in SQLite. The SELECT fixes the reader's snapshot, and without a
    // COMMIT it stays in use. The row written next lies beyond that snapshot, so the log can't be
    // emptied while the reader still needs it.
    ASSERT_EQ(reader.exec("BEGIN; SELECT count(*) FROM keyvalue;"), SQLITE_OK);
    database->setKeyValue("late", "row");
    // An older copy is put in place because the refusal has to remove it too. Left behind, it
    // could be taken for the result of this call.
    ASSERT_TRUE(FileUtils::writeFile(database->getMigrationCopyPath(), std::string("an older copy")));

    // Caught by hand to check the result code as well as the text: busy tells a caller that the
    // obstacle is another connection.
    try {
        database->createMigrationCopy();
        ADD_FAILURE() << "the copy was made";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_BUSY);
        EXPECT_EQ(std::string(error.what()),
                  "Migration copy of the database failed: the write-ahead log could not be emptied");
    }
    EXPECT_FALSE(std::filesystem::exists(database->getMigrationCopyPath()));

    // Once the reader is done, the copy is made, and the database was usable throughout.
    EXPECT_EQ(getFirstRowText(database->getKeyValue("late"), "value"), "row");
    // Ends the read transaction and releases the snapshot; the connection itself stays open, which
    // doesn't stand in the way of a copy.
    ASSERT_EQ(reader.exec("COMMIT;"), SQLITE_OK);
    database->createMigrationCopy();
    auto copied = std::make_shared<Database>(database->getMigrationCopyPath(), "", testKey(), false);
    EXPECT_EQ(getFirstRowText(copied->getKeyValue("late"), "value"), "row");
}

// A copy that was open when its process was killed leaves its write-ahead log beside it; the
// next copy is the database as it is now, without the old log's pages replayed into it.
TEST_F(MigrationCopy, AStaleLogOfAKilledCopyIsNotReplayedIntoTheNextCopy) {
    // Gives the connection below a file to open; the copy made at the end has to replace it.
    database->createMigrationCopy();
    const std::string copy = database->getMigrationCopyPath();
    std::string staleLog;
    {
        // The log is read while this connection is still open, because SQLite moves the log into
        // the file and deletes it when the last connection closes. Writing the bytes back after
        // the block recreates what a killed process leaves behind.
        Database killed(copy, "", testKey(), false);
        killed.setKeyValue("key-0", "from the killed copy");
        staleLog = FileUtils::readFile(copy + "-wal");
    }
    // An empty log would have nothing to replay, and the final check would then prove nothing.
    ASSERT_FALSE(staleLog.empty());
    ASSERT_TRUE(FileUtils::writeFile(copy + "-wal", staleLog));

    database->createMigrationCopy();

    auto copied = std::make_shared<Database>(copy, "", testKey(), false);
    // The database still has key-0 as 1000 times 'a'. The text from the killed copy would appear
    // here if the old log had been applied to the new file.
    EXPECT_EQ(getFirstRowText(copied->getKeyValue("key-0"), "value"), std::string(1000, 'a'));
}

TEST_F(MigrationCopy, ShortCopyIsAnErrorAndLeavesNoCopy) {
    database->close(); // moves the write-ahead log into the file before writes are limited
    const auto size = std::filesystem::file_size(path);
    // The file has to be clearly larger than the 128 KiB limit set below, otherwise the copy would
    // fit and no write would fail.
    ASSERT_GT(size, 256u * 1024);

    // Let the file system refuse to write past a limit, as a full disk would.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with an error that the code can report, so this has to come before the limit is
    // set.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Lowers only the soft limit. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    limited.rlim_cur = 128 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    // EXPECT and not ASSERT: an ASSERT would leave the test before the limit and the handler are
    // restored, and both apply to the whole process, including later tests.
    EXPECT_THROW(database->createMigrationCopy(), std::runtime_error);

    // Restored in reverse order, so the low limit is never in force together with the signal's
    // previous handling.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(std::filesystem::exists(database->getMigrationCopyPath()));
    EXPECT_EQ(std::filesystem::file_size(path), size);
    // Key-7 holds 'h', the letter for 7 % 26. Reading it shows that the database works again after
    // both the close() above and the failed copy.
    EXPECT_EQ(getFirstRowText(database->getKeyValue("key-7"), "value"), std::string(1000, 'h'));
}

} // namespace
} // namespace vantorel::test
