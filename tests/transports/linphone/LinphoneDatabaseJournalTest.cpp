// The SIP stack's message history keeps a write-ahead log, synced at every commit, through the
// one connection of the core; the key library's file, opened for each of its operations, keeps
// its rollback journal.

#include "transports/linphone/LinphoneDatabaseKeys.h"

#include "LogLines.h"
#include "RawConnection.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "TempDir.h"
#include "crypto/CryptKey.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>
#include <string>

namespace vantorel {
namespace {

using test::SipCore;

// The first column of the statement's first row as text; empty when there is none.
std::string journalPragmaText(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return "";
    }
    std::string text;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return text;
}

struct JournalCase {
    LinphoneDatabaseKeys::Journal journal;
    const char* journalMode;
    const char* lockingMode;
};

// A connection the hook opens is keyed and, for a file with a log, set before its first read;
// FULL (2) syncs the log at every commit, so a commit is as durable as with the journal.
TEST(LinphoneDatabaseJournal, EveryConnectionOfARegisteredFileOpensInItsJournalMode) {
    test::LogLines log;
    test::TempDir folder;
    const SecureBytes key(80, 0x2c);
    for (const JournalCase& journalCase :
         {JournalCase{LinphoneDatabaseKeys::Journal::WriteAhead, "wal", "exclusive"},
          JournalCase{LinphoneDatabaseKeys::Journal::Rollback, "delete", "normal"}}) {
        SCOPED_TRACE(journalCase.journalMode);
        const std::string path = folder.file(std::string(journalCase.journalMode) + ".db");
        LinphoneDatabaseKeys::add(path, key, journalCase.journal);
        {
            test::RawConnection connection(path, "");
            ASSERT_EQ(connection.exec("CREATE TABLE kept (x); INSERT INTO kept VALUES (1)"), SQLITE_OK);
            EXPECT_EQ(journalPragmaText(connection.get(), "PRAGMA journal_mode"), journalCase.journalMode);
            EXPECT_EQ(journalPragmaText(connection.get(), "PRAGMA locking_mode"), journalCase.lockingMode);
            EXPECT_EQ(journalPragmaText(connection.get(), "PRAGMA synchronous"), "2");
        }
        // The committed row is in the file for the next connection, the log gone into it.
        {
            test::RawConnection reader(path, "");
            EXPECT_EQ(journalPragmaText(reader.get(), "SELECT count(*) FROM kept"), "1");
        }
        EXPECT_FALSE(FileUtils::fileExists(path + "-wal"));
        LinphoneDatabaseKeys::remove(path);
        // Only the key opens it.
        test::RawConnection unkeyed(path, "");
        EXPECT_NE(unkeyed.exec("SELECT count(*) FROM kept"), SQLITE_OK);
    }
    EXPECT_FALSE(log.mentions("keeps its journal"));
}

class LinphoneCoreJournalTest : public test::LoggedTest {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
    test::TempDir folder;
};

TEST_F(LinphoneCoreJournalTest, TheMessageHistoryKeepsALogAndTheKeyDatabaseItsJournal) {
    SipCore::Options options;
    options.folder = folder.path();
    options.limeServerUrl = test::kLimeServerUrl;
    {
        SipCore alice(registrar, "alice", options);
        ASSERT_TRUE(alice.setUp());
        alice.connect();
        ASSERT_TRUE(alice.iterateUntil([&] { return alice.isOnline(); }));
        alice.iterateFor(std::chrono::seconds(2));
    }
    const std::string prefixed = dbKeySchemePrefix() + std::string(options.dbKey.begin(), options.dbKey.end());
    const SecureBytes raw = LinphoneDatabaseKeys::rawKeyOf(SecureBytes(prefixed.begin(), prefixed.end()));
    const std::string key(raw.begin(), raw.end());
    for (const auto& [name, mode] : {std::pair{"linphone.db", "wal"}, std::pair{"lime.db", "delete"}}) {
        SCOPED_TRACE(name);
        test::RawConnection connection(folder.file(name), key);
        EXPECT_EQ(journalPragmaText(connection.get(), "PRAGMA journal_mode"), mode);
        EXPECT_NE(journalPragmaText(connection.get(), "SELECT count(*) FROM sqlite_master"), "0");
    }
    // The log was checkpointed into the file when the core closed it.
    EXPECT_FALSE(FileUtils::fileExists(folder.file("linphone.db-wal")));
    SipCore again(registrar, "alice", options);
    ASSERT_TRUE(again.setUp());
    EXPECT_TRUE(again.iterateUntil([&] { return again.isLinphoneRunning(); }));
    EXPECT_FALSE(log.mentions("file is not a database"));
    EXPECT_FALSE(log.mentions("keeps its journal"));
}

} // namespace
} // namespace vantorel
