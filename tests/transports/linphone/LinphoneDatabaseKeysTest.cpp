// liblinphone's own databases go through the keyed SQLite of the process: they are keyed
// with a raw key derived from the database key, never written in the clear, files keyed
// with the database key as passphrase are rekeyed, and without a key no core is made.

#include "transports/linphone/LinphoneDatabaseKeys.h"

#include "LogLines.h"
#include "RawConnection.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "crypto/CryptKey.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>
#include <string>

namespace vantorel {
namespace {

using test::SipCore;

constexpr std::string_view kPlainHeader{"SQLite format 3\0", 16};

std::string prefixedKey(const SecureBytes& key) {
    return dbKeySchemePrefix() + std::string(key.begin(), key.end());
}

// The raw key the files are keyed with.
std::string rawKey(const SecureBytes& key) {
    const std::string prefixed = prefixedKey(key);
    const SecureBytes raw = LinphoneDatabaseKeys::rawKeyOf(SecureBytes(prefixed.begin(), prefixed.end()));
    return std::string(raw.begin(), raw.end());
}

// The count a query of one count gives on a connection with the key; -1 when it cannot
// read the file.
int countOf(const std::string& path, const std::string& key, const std::string& sql) {
    test::RawConnection connection(path, key);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return -1;
    }
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

bool hasTable(const std::string& path, const std::string& key, const std::string& table) {
    return countOf(path, key,
                   "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'") == 1;
}

// The number of tables a connection with the key sees; -1 when it cannot read the file.
int tableCount(const std::string& path, const std::string& key) {
    return countOf(path, key, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
}

class LinphoneDatabaseKeysTest : public test::LoggedTest {
protected:
    SipCore::Options limeOptions() const {
        SipCore::Options options;
        options.folder = folder.path();
        options.limeServerUrl = test::kLimeServerUrl;
        return options;
    }

    // Sets a core up with the options, registers it and lets it finish with the key server:
    // liblime leaks the core when a request of it is still open as the core goes.
    void registerOnce(const SipCore::Options& options) {
        SipCore alice(registrar, "alice", options);
        ASSERT_TRUE(alice.setUp());
        alice.connect();
        ASSERT_TRUE(alice.iterateUntil([&] { return alice.isOnline(); }));
        alice.iterateFor(std::chrono::seconds(2));
    }

    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
    test::TempDir folder;
};

TEST_F(LinphoneDatabaseKeysTest, DatabasesAreKeyedAndReadBackWithTheSameKey) {
    const SipCore::Options options = limeOptions();
    const std::string key = rawKey(options.dbKey);
    ASSERT_EQ(key.size(), 67u);
    EXPECT_EQ(key.substr(0, 2), "x'");
    ASSERT_NO_FATAL_FAILURE(registerOnce(options));
    for (const std::string name : {"linphone.db", "lime.db"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        const std::string content = FileUtils::readFile(path);
        ASSERT_GE(content.size(), kPlainHeader.size());
        EXPECT_NE(content.substr(0, kPlainHeader.size()), kPlainHeader);
        EXPECT_GT(tableCount(path, key), 0);
        EXPECT_EQ(tableCount(path, ""), -1);
        // A passphrase would be stretched at every open.
        EXPECT_EQ(tableCount(path, prefixedKey(options.dbKey)), -1);
    }

    SipCore again(registrar, "alice", options);
    ASSERT_TRUE(again.setUp());
    EXPECT_TRUE(again.iterateUntil([&] { return again.isLinphoneRunning(); }));
    EXPECT_FALSE(log.mentions("file is not a database"));
}

TEST_F(LinphoneDatabaseKeysTest, FilesKeyedWithThePassphraseAreRekeyedAndKeepTheirData) {
    const SipCore::Options options = limeOptions();
    const std::string passphrase = prefixedKey(options.dbKey);
    for (const std::string name : {"linphone.db", "lime.db"}) {
        test::RawConnection older(folder.file(name), passphrase);
        ASSERT_EQ(older.exec("CREATE TABLE kept (x); INSERT INTO kept VALUES (1)"), SQLITE_OK);
    }
    ASSERT_NO_FATAL_FAILURE(registerOnce(options));
    for (const std::string name : {"linphone.db", "lime.db"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        EXPECT_TRUE(hasTable(path, rawKey(options.dbKey), "kept"));
        EXPECT_EQ(tableCount(path, passphrase), -1);
    }
    EXPECT_TRUE(log.has("The SIP stack's database " + folder.file("linphone.db") + " now has a raw key"));
    EXPECT_FALSE(log.mentions("file is not a database"));
}

TEST_F(LinphoneDatabaseKeysTest, AnotherKeyCannotOpenTheDatabasesAndLeavesNoCore) {
    SipCore::Options options;
    options.folder = folder.path();
    {
        SipCore alice(registrar, "alice", options);
        ASSERT_TRUE(alice.setUp());
    }
    options.dbKey = SecureBytes(80, 0x17);
    SipCore again(registrar, "alice", options);
    EXPECT_FALSE(again.setUp());
    EXPECT_EQ(again.transport->getCore(), nullptr);
    EXPECT_TRUE(log.has("linphone_core_start failed. Wrong database key...?"));
}

TEST_F(LinphoneDatabaseKeysTest, NoCoreIsMadeWithoutADatabaseKey) {
    SipCore::Options options;
    options.dbKey.clear();
    SipCore alice(registrar, "alice", options);
    EXPECT_FALSE(alice.setUp());
    EXPECT_EQ(alice.transport->getCore(), nullptr);
    EXPECT_TRUE(log.has("No database key: the Linphone core is not set up"));
    EXPECT_FALSE(FileUtils::fileExists(alice.folder() + "/linphone.db"));
}

} // namespace
} // namespace vantorel
