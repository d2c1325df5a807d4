#include "db/RawDatabaseKey.h"

#include "Bytes.h"
#include "RawConnection.h"
#include "TempDir.h"
#include "db/Database.h"
#include "db/GenericDatabase.h"
#include "db/SchemaUpgradeChain.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantorel {
namespace {

using test::RawConnection;
using test::TempDir;
using Clock = std::chrono::steady_clock;

// The account's key as the engine passes it: its scheme prefix and random bytes.
const std::string kAccountKey = "vox640:0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "vox640:fedcba9876543210fedcba9876543210";
constexpr int kRows = 3000;
constexpr int kVersion = 41;

std::string keyText(const SecureBytes& key) {
    return std::string(key.begin(), key.end());
}

// Whether a bare connection keyed so reads the file, and how many rows its table holds
// (-1 when it cannot read them).
long long rowsWith(const std::string& path, const std::string& key) {
    try {
        RawConnection connection(path, key);
        sqlite3_stmt* statement = nullptr;
        long long rows = -1;
        if (sqlite3_prepare_v2(connection.get(), "SELECT count(*) FROM t", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return rows;
    } catch (const std::runtime_error&) {
        return -1;
    }
}

class RawDatabaseKeyTest : public ::testing::Test {
protected:
    // A file as earlier versions left it: keyed with the account's key as passphrase, in
    // write-ahead mode, with rows and a schema version.
    void writePassphraseFile(const std::string& file, bool keepLogOpen = false) {
        auto db = std::make_unique<GenericDatabase>(file, "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);",
                                                    test::bytesOf(kAccountKey), false);
        db->executeScript("PRAGMA journal_mode=WAL; PRAGMA user_version=" + std::to_string(kVersion) + ";");
        db->executeScript("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(kRows) + ") INSERT INTO t(v) SELECT randomblob(300) FROM n;",
                          true);
        if (keepLogOpen) {
            // Copied while the connection holds its rows in the log: what a kill leaves behind.
            std::filesystem::copy_file(file, folder.file("killed.sqlite"));
            std::filesystem::copy_file(file + "-wal", folder.file("killed.sqlite-wal"));
        }
    }

    std::string rawKey() const { return keyText(RawDatabaseKey::of(test::bytesOf(kAccountKey))); }

    // The file opens through the SDK with the account's key, with every row and its version,
    // and from then on with the raw key alone.
    void expectMovedToRawKey(const std::string& file) {
        {
            Database db(file, schemaCreationScript, test::bytesOf(kAccountKey), false);
            EXPECT_EQ(getFirstRowIntAt(db.executeQuery("SELECT count(*) FROM t"), 0), kRows);
            EXPECT_EQ(getFirstRowIntAt(db.executeQuery("PRAGMA user_version"), 0), kVersion);
        }
        EXPECT_EQ(rowsWith(file, rawKey()), kRows);
        EXPECT_EQ(rowsWith(file, kAccountKey), -1);
        EXPECT_FALSE(std::filesystem::exists(file + ".rawkey"));
    }

    TempDir folder;
    const std::string path = folder.file("vantorel_main.sqlite");
};

TEST_F(RawDatabaseKeyTest, TheRawKeyIsDerivedFromTheKeyAndKeptWhereTheKeyIsRawAlready) {
    const std::string raw = rawKey();
    ASSERT_EQ(raw.size(), 67u);
    EXPECT_EQ(raw.substr(0, 2), "x'");
    EXPECT_EQ(raw.back(), '\'');
    EXPECT_EQ(raw.find("0123456789abcdef"), std::string::npos);
    EXPECT_NE(keyText(RawDatabaseKey::of(test::bytesOf(kOtherKey))), raw);
    EXPECT_EQ(keyText(RawDatabaseKey::of(test::bytesOf(raw))), raw);
    EXPECT_TRUE(RawDatabaseKey::of({}).empty());
}

TEST_F(RawDatabaseKeyTest, ANewFileIsKeyedWithTheRawKeyOnly) {
    { Database db(path, "CREATE TABLE t(id INTEGER PRIMARY KEY);", test::bytesOf(kAccountKey), false); }
    EXPECT_EQ(rowsWith(path, rawKey()), 0);
    EXPECT_EQ(rowsWith(path, kAccountKey), -1);
}

TEST_F(RawDatabaseKeyTest, AFileKeyedWithThePassphraseMovesToTheRawKeyOnceWithItsRowsAndVersion) {
    writePassphraseFile(path);
    expectMovedToRawKey(path);
    // The second open finds the raw key at once and leaves the file alone.
    const auto written = std::filesystem::last_write_time(path);
    { Database db(path, schemaCreationScript, test::bytesOf(kAccountKey), false); }
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

TEST_F(RawDatabaseKeyTest, RowsStillInTheLogOfAKilledRunMoveWithTheFile) {
    writePassphraseFile(path, true);
    expectMovedToRawKey(folder.file("killed.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("killed.sqlite-wal")));
}

TEST_F(RawDatabaseKeyTest, ACopyLeftByAMoveCutShortIsReplaced) {
    writePassphraseFile(path);
    {
        RawConnection stray(path + ".rawkey", rawKey());
        stray.exec("CREATE TABLE half(x);");
    }
    expectMovedToRawKey(path);
}

TEST_F(RawDatabaseKeyTest, AFileOfAnotherKeyIsRefusedAndLeftAsItIs) {
    writePassphraseFile(path);
    EXPECT_THROW(Database(path, schemaCreationScript, test::bytesOf(kOtherKey), false), std::runtime_error);
    EXPECT_EQ(rowsWith(path, kAccountKey), kRows);
    EXPECT_FALSE(std::filesystem::exists(path + ".rawkey"));
}

// A process moving the file is killed at moments spread over the whole move: each time the
// file opens with one of the two keys, with all its rows, and the next open completes the move.
TEST_F(RawDatabaseKeyTest, AKillAtAnyPointOfTheMoveLeavesAFileThatOpensWithOneOfTheTwoKeys) {
    const std::string original = folder.file("original.sqlite");
    writePassphraseFile(original);
    std::filesystem::copy_file(original, path);
    // How long a whole move takes in a process of its own, which the kills are spread over.
    const auto began = Clock::now();
    const pid_t timed = fork();
    ASSERT_GE(timed, 0);
    if (timed == 0) {
        RawDatabaseKey::adopt(path, test::bytesOf(kAccountKey));
        _exit(0);
    }
    ASSERT_EQ(waitpid(timed, nullptr, 0), timed);
    const auto whole = Clock::now() - began;
    ASSERT_EQ(rowsWith(path, rawKey()), kRows);

    constexpr int kKills = 12;
    int killedBeforeTheEnd = 0;
    int killedWithACopyBeside = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RawDatabaseKey::adopt(path, test::bytesOf(kAccountKey));
            _exit(0);
        }
        std::this_thread::sleep_for(whole * kill / kKills);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        killedBeforeTheEnd += WIFSIGNALED(status) ? 1 : 0;
        killedWithACopyBeside += std::filesystem::exists(path + ".rawkey") ? 1 : 0;

        const long long withRaw = rowsWith(path, rawKey());
        const long long rows = withRaw >= 0 ? withRaw : rowsWith(path, kAccountKey);
        EXPECT_EQ(rows, kRows) << (withRaw >= 0 ? "under the raw key" : "under the passphrase");
        expectMovedToRawKey(path);
    }
    // Where the kills land depends on the machine's load; the first comes before the move
    // could have ended.
    EXPECT_GE(killedBeforeTheEnd, 1);
    RecordProperty("killed_before_the_end", killedBeforeTheEnd);
    RecordProperty("killed_with_a_copy_beside", killedWithACopyBeside);
}

} // namespace
} // namespace vantorel
