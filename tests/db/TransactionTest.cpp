// The transaction scope: begin, commit, roll back on the way out, hold the connection.

#include "db/Transaction.h"

#include "ExceptionText.h"
#include "LogLines.h"
#include "TempDir.h"
#include "db/DatabaseError.h"
#include "db/GenericDatabase.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace vantorel::test {
namespace {

const std::string kTransactionKey = "x'5E1D2C3B4A5968778695A4B3C2D1E0F05E1D2C3B4A5968778695A4B3C2D1E0F0'";

class TransactionTest : public LoggedTest {
protected:
    TempDir dir;
    GenericDatabase db{dir.file("main.sqlite"),
                       "CREATE TABLE parent(id TEXT PRIMARY KEY);"
                       "CREATE TABLE child(parent TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);",
                       SecureBytes(kTransactionKey.begin(), kTransactionKey.end()), false};

    std::int64_t rows(const std::string& table) {
        return getFirstRowInt(db.executeQuery("SELECT COUNT(*) AS n FROM " + table), "n");
    }
    // True when no transaction is left open on the connection.
    bool settled() {
        return exceptionText([&] { db.executeScript("BEGIN; COMMIT;"); }) == "(no exception)";
    }
};

TEST_F(TransactionTest, CommittedStatementsStay) {
    {
        Transaction transaction(db);
        db.executeQuery("INSERT INTO parent VALUES ('p1')");
        db.executeQuery("INSERT INTO child VALUES ('p1')");
        transaction.commit();
    }
    EXPECT_EQ(rows("parent"), 1);
    EXPECT_EQ(rows("child"), 1);
    EXPECT_FALSE(log.has("Doing rollback on transaction..."));
    EXPECT_TRUE(settled());
}

TEST_F(TransactionTest, ScopeLeftWithoutCommitRollsBack) {
    EXPECT_THROW(
        {
            Transaction transaction(db);
            db.executeQuery("INSERT INTO parent VALUES ('p1')");
            db.executeQuery("INSERT INTO nowhere VALUES (1)");
            transaction.commit();
        },
        DatabaseError);
    EXPECT_EQ(rows("parent"), 0);
    EXPECT_TRUE(log.has("Doing rollback on transaction..."));
    EXPECT_TRUE(settled());
}

// A deferred foreign key fails the COMMIT itself and leaves the transaction open in SQLite:
// the failure reaches the caller and nothing of the transaction stays.
TEST_F(TransactionTest, FailedCommitIsReportedAndRolledBack) {
    db.executeQuery("PRAGMA foreign_keys=ON");
    try {
        Transaction transaction(db);
        db.executeQuery("INSERT INTO parent VALUES ('p1')");
        db.executeQuery("INSERT INTO child VALUES ('missing')");
        transaction.commit();
        ADD_FAILURE() << "the commit went through";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), "Error finalizing SQL.");
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    EXPECT_EQ(rows("parent"), 0);
    EXPECT_EQ(rows("child"), 0);
    EXPECT_TRUE(settled());
}

// A scope inside an open one is a savepoint: leaving it without a commit undoes its own
// work only, and what it committed goes with the outer transaction's rollback.
TEST_F(TransactionTest, InnerScopesAreSavepointsOfTheOuterTransaction) {
    {
        Transaction outer(db);
        db.executeQuery("INSERT INTO parent VALUES ('outer')");
        {
            Transaction inner(db);
            db.executeQuery("INSERT INTO parent VALUES ('undone')");
        }
        {
            Transaction inner(db);
            db.executeQuery("INSERT INTO parent VALUES ('kept')");
            inner.commit();
        }
        EXPECT_EQ(rows("parent"), 2);
        outer.commit();
    }
    EXPECT_EQ(rows("parent"), 2);
    {
        Transaction outer(db);
        Transaction inner(db);
        db.executeQuery("INSERT INTO parent VALUES ('rolled back with the outer one')");
        inner.commit();
    }
    EXPECT_EQ(rows("parent"), 2);
    EXPECT_TRUE(settled());
}

// Another thread's statement waits for the scope to end instead of landing in its
// transaction (and in its rollback).
// A reading scope holds one snapshot of the file and leaves its write lock to others: another
// connection writes meanwhile (without waiting: a lock held by the scope would fail it at
// once), and the scope sees the new row only once it has ended.
TEST_F(TransactionTest, ReadingScopeLeavesWritersFreeAndKeepsItsSnapshot) {
    db.executeQuery("PRAGMA journal_mode=WAL");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("main.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(other, kTransactionKey.data(), static_cast<int>(kTransactionKey.size())), SQLITE_OK);
    {
        Transaction reading(db, Transaction::Mode::Read);
        EXPECT_EQ(rows("parent"), 0);
        EXPECT_EQ(sqlite3_exec(other, "INSERT INTO parent VALUES ('p1')", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(rows("parent"), 0);
        reading.commit();
    }
    EXPECT_EQ(rows("parent"), 1);
    EXPECT_TRUE(settled());
    sqlite3_close(other);
}

TEST_F(TransactionTest, OtherThreadsWaitUntilTheScopeEnds) {
    std::atomic<bool> inserted{false};
    std::thread other;
    {
        Transaction transaction(db);
        db.executeQuery("INSERT INTO parent VALUES ('rolled back')");
        other = std::thread([&] {
            db.executeQuery("INSERT INTO parent VALUES ('other thread')");
            inserted = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(inserted);
    }
    other.join();
    EXPECT_EQ(getFirstRowText(db.executeQuery("SELECT id FROM parent"), "id"), "other thread");
}

} // namespace
} // namespace vantorel::test
