#include "Bytes.h"
#include "ExceptionText.h"
#include "LogLines.h"
#include "RawConnection.h"
#include "TempDir.h"
#include "db/DatabaseCursor.h"
#include "db/DatabaseError.h"
#include "db/GenericDatabase.h"
#include "misc/util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using test::exceptionText;
using test::LogLines;
using test::RawConnection;
using test::TempDir;

// A key in the keyed SQLite's raw-key form spares the key derivation, which makes every
// keyed open take seconds under the sanitizers; the connection passes it on unchanged.
const std::string kKey = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'";
const std::string kWrongKey = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D9A'";
const std::string kPassphrase = "correct horse battery staple";
const std::string kScript = "CREATE TABLE t(id INTEGER PRIMARY KEY, v);";

std::string fileHead(const std::string& path, size_t length) {
    std::ifstream file(path, std::ios::binary);
    std::string head(length, '\0');
    file.read(head.data(), static_cast<std::streamsize>(length));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

class GenericDatabaseTest : public ::testing::Test {
protected:
    std::unique_ptr<GenericDatabase> openDatabase(const std::string& script = kScript, bool lowMemory = false,
                                                  const std::string& key = kKey) {
        return std::make_unique<GenericDatabase>(path, script, test::bytesOf(key), lowMemory);
    }

    // Runs the query while another connection holds what `lock` takes; that connection
    // commits once the statement has reported a busy database.
    DatabaseResult queryWhileLocked(GenericDatabase& db, const std::string& lock, const std::string& query) {
        RawConnection other(path, kKey);
        if (other.exec(lock) != SQLITE_OK) {
            ADD_FAILURE() << "could not run '" << lock << "'";
            return {};
        }
        std::thread release([&] {
            log.waitFor("We received SQLITE_BUSY - let's try again...");
            other.exec("COMMIT");
        });
        DatabaseResult rows = db.executeQuery(query);
        release.join();
        return rows;
    }

    LogLines log;
    TempDir dir;
    const std::string path = dir.file("main.sqlite");
};

TEST_F(GenericDatabaseTest, NewFileGetsTheCreationScriptAndAnExistingFileKeepsItsTables) {
    openDatabase(kScript + "INSERT INTO t(v) VALUES ('first');");
    EXPECT_TRUE(log.has("Opening database " + path));
    EXPECT_TRUE(log.has("PRAGMA quick_check: 'ok'"));
    EXPECT_TRUE(log.mentions("Opening the database took "));
    EXPECT_TRUE(log.mentions("SQLite3 version: 3."));
    EXPECT_TRUE(log.has("Closing database: " + path));

    const auto db = openDatabase("CREATE TABLE other(x);");
    EXPECT_EQ(getFirstRowText(db->executeQuery("SELECT v FROM t"), "v"), "first");
    EXPECT_TRUE(db->executeQuery("SELECT name FROM sqlite_master WHERE name = 'other'").empty());
    EXPECT_TRUE(db->fileExists());
}

TEST_F(GenericDatabaseTest, KeyedFileIsEncryptedAndAnEmptyKeyLeavesItPlain) {
    const std::string plainHeader("SQLite format 3\0", 16);
    for (const std::string& key : {std::string(), kKey, kPassphrase}) {
        SCOPED_TRACE(key);
        const std::string file = dir.file("db" + std::to_string(key.size()));
        GenericDatabase db(file, kScript + "INSERT INTO t(v) VALUES ('secret row');", test::bytesOf(key), false);
        db.close();
        const std::string head = fileHead(file, 16);
        EXPECT_EQ(head == plainHeader, key.empty());
        // A bare connection holding the same key reads the file.
        RawConnection raw(file, key);
        EXPECT_EQ(raw.exec("SELECT * FROM t"), SQLITE_OK);
    }
}

// The key may come in any byte vector; the connection keeps its own wiping copy.
TEST_F(GenericDatabaseTest, KeyIsTakenFromAnyByteVector) {
    const std::vector<unsigned char> plainVector(kKey.begin(), kKey.end());
    GenericDatabase(path, kScript + "INSERT INTO t(v) VALUES ('row');", plainVector, false).close();
    EXPECT_EQ(openDatabase()->executeQuery("SELECT v FROM t").size(), 1u);
}

struct WrongKeyCase {
    bool lowMemory;
    const char* error;
};

TEST_F(GenericDatabaseTest, WrongKeyFailsToOpenAndLeavesNoConnectionBehind) {
    openDatabase(kScript + "INSERT INTO t(v) VALUES (1);");
    const WrongKeyCase cases[] = {
        {false, "Error preparing query: file is not a database"},
        {true, "Key does not match database, or database is damaged"},
    };
    for (const WrongKeyCase& c : cases) {
        SCOPED_TRACE(c.lowMemory);
        log.clear();
        EXPECT_EQ(exceptionText([&] { openDatabase(kScript, c.lowMemory, kWrongKey); }), c.error);
        EXPECT_TRUE(log.has("Closing database: " + path));
        // The right key still opens it, so the failed attempt changed nothing.
        const auto db = openDatabase(kScript, c.lowMemory);
        EXPECT_EQ(db->executeQuery("SELECT v FROM t").size(), 1u);
    }
    log.clear();
    EXPECT_EQ(exceptionText([&] { openDatabase(kScript, true, kWrongKey); }),
              "Key does not match database, or database is damaged");
    EXPECT_TRUE(log.has("Key does not match database, or database is damaged."));
    EXPECT_TRUE(log.has("Error (SQLITE_NOTADB): file is not a database"));
}

TEST_F(GenericDatabaseTest, UnopenableFileFailsTheConstruction) {
    log.clear();
    EXPECT_EQ(exceptionText([&] {
                  GenericDatabase db(dir.file("missing/folder/main.sqlite"), kScript, test::bytesOf(kKey), false);
              }),
              "Error opening database. Error: unable to open database file");
    EXPECT_TRUE(log.has("Closing database: " + dir.file("missing/folder/main.sqlite")));
}

TEST_F(GenericDatabaseTest, ModesTuneTheConnection) {
    struct ModeCase {
        bool lowMemory;
        int64_t cacheSize;
        int64_t tempStore;
        bool checked;
    };
    const ModeCase cases[] = {{false, 20000, 2, true}, {true, 50, 0, false}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.lowMemory);
        log.clear();
        const auto db = openDatabase(kScript, c.lowMemory);
        EXPECT_EQ(db->isLowMemory(), c.lowMemory);
        EXPECT_EQ(log.has("PRAGMA quick_check: 'ok'"), c.checked);
        EXPECT_EQ(getFirstRowInt(db->executeQuery("PRAGMA cache_size"), "cache_size"), c.cacheSize);
        EXPECT_EQ(getFirstRowInt(db->executeQuery("PRAGMA temp_store"), "temp_store"), c.tempStore);
    }
}

TEST_F(GenericDatabaseTest, ColumnTypeIsFixedByItsFirstValueThatIsNotNull) {
    const auto db = openDatabase();
    db->executeScript("CREATE TABLE m(a, b, c, d);"
                      "INSERT INTO m VALUES (NULL, 1, 1.5, 'x');"
                      "INSERT INTO m VALUES (2, NULL, NULL, NULL);"
                      "INSERT INTO m VALUES ('3', '12abc', 7, 8);");
    const DatabaseResult rows = db->executeQuery("SELECT a, b, c, d FROM m ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3u);
    // a: NULL, then fixed as INT by the second row; the text '3' reads as INT 3.
    EXPECT_EQ(rows[0].getType("a"), DatabaseResultValue::Null);
    EXPECT_EQ(rows[1].getType("a"), DatabaseResultValue::Int);
    EXPECT_EQ(rows[2].getInt("a"), 3);
    // b: fixed as INT; a later NULL reads as INT 0, text as its number.
    EXPECT_EQ(rows[1].getType("b"), DatabaseResultValue::Int);
    EXPECT_EQ(rows[1].getInt("b"), 0);
    EXPECT_EQ(rows[2].getInt("b"), 12);
    // c: fixed as DOUBLE; NULL reads as 0.0.
    EXPECT_EQ(rows[1].getType("c"), DatabaseResultValue::Double);
    EXPECT_EQ(rows[1].getDouble("c"), 0.0);
    EXPECT_EQ(rows[2].getDouble("c"), 7.0);
    // d: fixed as TEXT; NULL stays NULL, numbers read as text.
    EXPECT_EQ(rows[1].getType("d"), DatabaseResultValue::Null);
    EXPECT_EQ(rows[2].getText("d"), "8");
}

TEST_F(GenericDatabaseTest, NoRowGivesAnEmptyResult) {
    const auto db = openDatabase();
    EXPECT_TRUE(db->executeQuery("SELECT * FROM t WHERE id = ?", {DatabaseValue(42)}).empty());
}

TEST_F(GenericDatabaseTest, ValuesOfEveryKindAreBound) {
    const auto db = openDatabase();
    const DatabaseResult rows =
        db->executeQuery("SELECT ? AS i, ? AS big, ? AS r, ? AS s, ? AS n, typeof(?) AS b, length(?) AS bl, typeof(?) AS e",
                         {DatabaseValue(-1), DatabaseValue(int64_t{1} << 40), DatabaseValue(0.5),
                          DatabaseValue(std::string("text")), DatabaseValue(),
                          DatabaseValue(std::vector<unsigned char>{0, 1, 2}),
                          DatabaseValue(std::vector<unsigned char>{0, 1, 2}),
                          DatabaseValue(std::vector<unsigned char>{})});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].getInt("i"), -1);
    EXPECT_EQ(rows[0].getInt("big"), int64_t{1} << 40);
    EXPECT_EQ(rows[0].getDouble("r"), 0.5);
    EXPECT_EQ(rows[0].getText("s"), "text");
    EXPECT_TRUE(rows[0].isNull("n"));
    EXPECT_EQ(rows[0].getText("b"), "blob");
    EXPECT_EQ(rows[0].getInt("bl"), 3);
    // An empty blob is a blob, not NULL.
    EXPECT_EQ(rows[0].getText("e"), "blob");
}

TEST_F(GenericDatabaseTest, ParameterCountMustMatch) {
    const auto db = openDatabase();
    const std::string insert = "INSERT INTO t(id, v) VALUES (?, ?)";
    for (const std::vector<DatabaseValue>& values :
         {std::vector<DatabaseValue>{DatabaseValue(1)},
          std::vector<DatabaseValue>{DatabaseValue(1), DatabaseValue(2), DatabaseValue(3)},
          std::vector<DatabaseValue>{}}) {
        SCOPED_TRACE(values.size());
        EXPECT_EQ(exceptionText([&] { db->executeQuery(insert, values); }), "Parameter count mismatch.");
    }
    EXPECT_TRUE(db->executeQuery("SELECT * FROM t").empty());
    // The cached statement is still good for a correct call.
    db->executeQuery(insert, {DatabaseValue(1), DatabaseValue(std::string("one"))});
    EXPECT_EQ(getFirstRowText(db->executeQuery("SELECT v FROM t"), "v"), "one");
}

TEST_F(GenericDatabaseTest, UnknownValueKindIsRefused) {
    const auto db = openDatabase();
    DatabaseValue odd(1);
    odd.kind = 9;
    EXPECT_EQ(exceptionText([&] { db->executeQuery("SELECT ?", {odd}); }), "Unsupported query parameter.");
}

// A statement that throws between its first step and its end must not keep its read
// lock or the transaction that was begun for it.
// Callers tell failures apart by SQLite's result code; the text stays the fixed one.
TEST_F(GenericDatabaseTest, ErrorsCarrySqlitesResultCode) {
    const auto db = openDatabase(kScript + "INSERT INTO t(id, v) VALUES (1, 'one');");
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string text;
        int code;
    };
    const Case cases[] = {
        {"constraint", [&] { db->executeQuery("INSERT INTO t(id, v) VALUES (1, 'again')"); },
         "Error finalizing SQL.", SQLITE_CONSTRAINT_PRIMARYKEY},
        {"constraint in a script", [&] { db->executeScript("INSERT INTO t(id, v) VALUES (1, 'again');"); },
         "Database error", SQLITE_CONSTRAINT_PRIMARYKEY},
        {"preparation", [&] { db->executeQuery("SELECT * FROM nope"); },
         "Error preparing query: no such table: nope", SQLITE_ERROR},
        {"parameters", [&] { db->executeQuery("SELECT ?"); }, "Parameter count mismatch.", SQLITE_RANGE},
        {"wrong key", [&] { openDatabase(kScript, true, kWrongKey); },
         "Key does not match database, or database is damaged", SQLITE_NOTADB},
        {"no folder", [&] { GenericDatabase(dir.file("missing/main.sqlite"), kScript, test::bytesOf(kKey), false); },
         "Error opening database. Error: unable to open database file", SQLITE_CANTOPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.what(), c.text);
            EXPECT_EQ(error.resultCode(), c.code);
        }
    }
}

// Texts travel with their length both ways: a NUL inside one cuts it short neither in the
// file nor when it is read back.
TEST_F(GenericDatabaseTest, TextsKeepTheirNulCharacters) {
    const auto db = openDatabase();
    const std::string text("name\0hidden", 11);
    db->executeQuery("INSERT INTO t(id, v) VALUES (1, ?)", {DatabaseValue(text)});
    EXPECT_EQ(getFirstRowInt(db->executeQuery("SELECT octet_length(v) AS n FROM t"), "n"), 11);
    EXPECT_EQ(getFirstRowText(db->executeQuery("SELECT v FROM t WHERE v = ?", {DatabaseValue(text)}), "v"),
              text);
    EXPECT_TRUE(db->executeQuery("SELECT v FROM t WHERE v = 'name'").empty());
}

// Attached images and files come from outside: no schema may call functions with side effects
// from its views or triggers, and none may be written directly; also after reopening.
TEST_F(GenericDatabaseTest, NoSchemaIsTrusted) {
    const auto db = openDatabase();
    for (const char* when : {"opened", "reopened"}) {
        SCOPED_TRACE(when);
        EXPECT_EQ(getFirstRowInt(db->executeQuery("PRAGMA trusted_schema"), "trusted_schema"), 0);
        db->executeQuery("PRAGMA writable_schema=ON"); // refused without a word in defensive mode
        EXPECT_EQ(getFirstRowInt(db->executeQuery("PRAGMA writable_schema"), "writable_schema"), 0);
        db->close();
    }
}

// A BLOB that should not be in a table reads as the text of its bytes, and the other rows
// of the query still arrive.
TEST_F(GenericDatabaseTest, BlobReadsAsTheTextOfItsBytes) {
    const auto db = openDatabase(kScript + "INSERT INTO t(id, v) VALUES (1, NULL), (2, x'41'), (3, 'text'), "
                                           "(4, x'0001');");
    const DatabaseResult rows = db->executeQuery("SELECT v FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].isNull("v"));
    EXPECT_EQ(rows[1].getText("v"), "A");
    EXPECT_EQ(rows[2].getText("v"), "text");
    EXPECT_EQ(rows[3].getText("v"), std::string("\0\1", 2));
}

TEST_F(GenericDatabaseTest, ExceptionMidStatementResetsItAndRollsBack) {
    // The third row's value overflows; the first two were read.
    const auto db = openDatabase(kScript + "INSERT INTO t(v) VALUES (NULL); INSERT INTO t(v) VALUES ('x');"
                                           "INSERT INTO t(v) VALUES (3);");
    log.clear();
    EXPECT_EQ(exceptionText([&] {
                  db->executeQuery("SELECT CASE WHEN v = 3 THEN abs(-9223372036854775807 - 1) ELSE v END AS v "
                                   "FROM t ORDER BY id",
                                   {}, true);
              }),
              "Error finalizing SQL.");
    EXPECT_TRUE(log.has("Doing rollback on transaction..."));
    // No transaction is left open on the connection ...
    EXPECT_NO_THROW(db->executeScript("BEGIN; COMMIT;"));
    // ... and no reader holds the file: another connection can write at once.
    RawConnection writer(path, kKey);
    EXPECT_EQ(writer.exec("INSERT INTO t(v) VALUES (2)"), SQLITE_OK);
}

TEST_F(GenericDatabaseTest, FailingStepIsReportedRolledBackAndLeavesTheStatementUsable) {
    const auto db = openDatabase(kScript + "INSERT INTO t(id, v) VALUES (1, 'one');");
    const std::string insert = "INSERT INTO t(id, v) VALUES (?, ?)";
    log.clear();
    EXPECT_EQ(exceptionText([&] { db->executeQuery(insert, {DatabaseValue(1), DatabaseValue(1)}, true); }),
              "Error finalizing SQL.");
    EXPECT_TRUE(log.has("sqlite3_step returned SQLITE_CONSTRAINT_PRIMARYKEY"));
    EXPECT_TRUE(log.has("The query: '" + insert + "'"));
    EXPECT_TRUE(log.has("Doing rollback on transaction..."));
    db->executeQuery(insert, {DatabaseValue(2), DatabaseValue(2)}, true);
    EXPECT_EQ(db->executeQuery("SELECT id FROM t").size(), 2u);
}

TEST_F(GenericDatabaseTest, PreparationFailures) {
    const auto db = openDatabase();
    log.clear();
    EXPECT_EQ(exceptionText([&] { db->executeQuery("SELECT * FROM nope"); }),
              "Error preparing query: no such table: nope");
    EXPECT_TRUE(log.has("Error (1) preparing query 'SELECT * FROM nope'"));
    EXPECT_TRUE(log.has("Error string: no such table: nope"));
    // A text without any statement is refused rather than stepped.
    for (const char* empty : {"", "  ", "-- nothing", ";"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(exceptionText([&] { db->executeQuery(empty); }),
                  "Error preparing query: no statement in the SQL text");
    }
}

TEST_F(GenericDatabaseTest, QueryRunsOnlyTheFirstStatementAndScriptRunsAll) {
    const auto db = openDatabase();
    db->executeQuery("INSERT INTO t(v) VALUES ('a'); INSERT INTO t(v) VALUES ('b');");
    EXPECT_EQ(db->executeQuery("SELECT v FROM t").size(), 1u);
    db->executeScript("INSERT INTO t(v) VALUES ('a'); INSERT INTO t(v) VALUES ('b');");
    EXPECT_EQ(db->executeQuery("SELECT v FROM t").size(), 3u);
}

TEST_F(GenericDatabaseTest, ScriptRowsAreTextUnderTheirOwnNames) {
    const auto db = openDatabase(kScript + "INSERT INTO t(id, v) VALUES (1, NULL); INSERT INTO t(id, v) VALUES (2, 2.5);");
    const DatabaseResult rows = db->executeScript("SELECT id, v FROM t ORDER BY id; SELECT 'x' AS other;", true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].getType("v"), DatabaseResultValue::Text);
    EXPECT_EQ(rows[0].getText("v"), "");
    EXPECT_EQ(rows[0].getText("id"), "1");
    EXPECT_EQ(rows[1].getText("v"), "2.5");
    EXPECT_EQ(rows[2].columns.size(), 1u);
    EXPECT_EQ(rows[2].getText("other"), "x");
}

TEST_F(GenericDatabaseTest, FailingScriptKeepsOrUndoesTheStatementsBeforeItByTheTransactionFlag) {
    const auto db = openDatabase();
    const std::string script = "INSERT INTO t(v) VALUES ('before'); INSERT INTO nope VALUES (1);";
    for (const bool transaction : {true, false}) {
        SCOPED_TRACE(transaction);
        db->executeScript("DELETE FROM t;");
        log.clear();
        EXPECT_EQ(exceptionText([&] { db->executeScript(script, transaction); }), "Database error");
        EXPECT_TRUE(log.has("Error executing '" + script + "'."));
        EXPECT_TRUE(log.has("Error (SQLITE_ERROR): no such table: nope"));
        EXPECT_EQ(log.has("Doing rollback on transaction..."), transaction);
        EXPECT_EQ(db->executeQuery("SELECT v FROM t").size(), transaction ? 0u : 1u);
    }
}

TEST_F(GenericDatabaseTest, ClosedDatabaseOpensItselfAgain) {
    const auto db = openDatabase(kScript + "INSERT INTO t(v) VALUES ('kept');");
    db->close();
    db->close();
    EXPECT_FALSE(db->isOpen());
    log.clear();
    EXPECT_EQ(getFirstRowText(db->executeQuery("SELECT v FROM t"), "v"), "kept");
    EXPECT_TRUE(log.has("Auto open database"));
    EXPECT_TRUE(db->isOpen());
    db->close();
    EXPECT_EQ(db->executeScript("SELECT v FROM t").size(), 1u);
    EXPECT_TRUE(db->isOpen());
}

TEST_F(GenericDatabaseTest, FileIsDeletedOnDestructionOnlyWhenMarked) {
    openDatabase();
    EXPECT_TRUE(std::filesystem::exists(path));
    openDatabase()->markForDeletion();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GenericDatabaseTest, ExplicitTransactionHidesItsRowsUntilCommitted) {
    const auto db = openDatabase();
    db->beginTransaction();
    db->executeQuery("INSERT INTO t(v) VALUES ('pending')");
    RawConnection reader(path, kKey);
    int rows = 0;
    const auto countRows = [&] {
        rows = 0;
        return sqlite3_exec(
            reader.get(), "SELECT v FROM t", [](void* count, int, char**, char**) { return ++*static_cast<int*>(count), 0; },
            &rows, nullptr);
    };
    EXPECT_EQ(countRows(), SQLITE_OK);
    EXPECT_EQ(rows, 0);
    db->commitTransaction();
    EXPECT_EQ(countRows(), SQLITE_OK);
    EXPECT_EQ(rows, 1);
}

// A BEGIN or COMMIT that fails is only logged: the statement still runs, outside a
// transaction of its own.
TEST_F(GenericDatabaseTest, FailedBeginAndCommitAreOnlyLogged) {
    const auto db = openDatabase();
    db->beginTransaction();
    log.clear();
    // Inside the open transaction its own BEGIN fails; its COMMIT then ends the outer one.
    db->executeQuery("INSERT INTO t(v) VALUES ('inner')", {}, true);
    EXPECT_TRUE(log.has("Begin failed (1) with error: cannot start a transaction within a transaction"));
    log.clear();
    db->commitTransaction();
    EXPECT_TRUE(log.has("Commit failed (1) with error: cannot commit - no transaction is active"));
    EXPECT_EQ(db->executeQuery("SELECT v FROM t").size(), 1u);
}

// Another connection holds the write lock until the statement has reported a busy
// database; the statement then gets through and its wait shows as a slow statement.
TEST_F(GenericDatabaseTest, BusyDatabaseIsWaitedFor) {
    const auto db = openDatabase(kScript + "INSERT INTO t(v) VALUES ('row');");
    const DatabaseResult rows = queryWhileLocked(*db, "BEGIN EXCLUSIVE", "SELECT v FROM t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].getText("v"), "row");
    EXPECT_TRUE(log.mentions("SQL query: SELECT v FROM t"));
    EXPECT_TRUE(log.mentions("Warning! Slow ("));
}

// The final step of an UPDATE ... RETURNING commits; a reader on another connection makes
// that commit busy after the rows were delivered. The retry must not deliver them again.
TEST_F(GenericDatabaseTest, BusyRetryDeliversEveryRowOnce) {
    const auto db = openDatabase(kScript + "INSERT INTO t(id, v) VALUES (1, 0); INSERT INTO t(id, v) VALUES (2, 0);");
    const DatabaseResult rows =
        queryWhileLocked(*db, "BEGIN; SELECT * FROM t;", "UPDATE t SET v = v + 1 RETURNING id, v");
    ASSERT_EQ(rows.size(), 2u);
    for (const DatabaseResultRow& row : rows) {
        EXPECT_EQ(row.getInt("v"), 1);
    }
    EXPECT_EQ(db->executeQuery("SELECT id FROM t WHERE v = 1").size(), 2u);
}

// A large result read row by row: the cursor gives each value as stored, or typed as a
// DatabaseResult types its column; a reader may stop before the end and the statement runs
// again; a failing statement reaches the caller.
TEST_F(GenericDatabaseTest, EachRowGoesToTheReaderAsStoredOrTypedAsInAResult) {
    const auto db = openDatabase();
    db->executeScript("CREATE TABLE m(a, b);"
                      "INSERT INTO m VALUES (NULL, 'x');"
                      "INSERT INTO m VALUES (2, NULL);");
    db->executeQuery("INSERT INTO m VALUES ('3', ?);", {DatabaseValue(std::string("y\0z", 3))});
    const std::string sql = "SELECT a, b FROM m ORDER BY rowid";
    const DatabaseResult expected = db->executeQuery(sql);
    std::vector<std::string> stored;
    std::size_t row = 0;
    db->executeEach(sql, {}, [&](DatabaseCursor& cursor) {
        int typeOfA = DatabaseCursor::kUntyped;
        DatabaseResultValue a;
        while (cursor.next()) {
            cursor.readInto(0, typeOfA, a);
            EXPECT_EQ(a.type, expected[row].findValue("a").type) << row;
            EXPECT_EQ(a.integer, expected[row].findValue("a").integer) << row;
            stored.push_back(cursor.isNullAt(1) ? "NULL" : std::string(cursor.textAt(1)));
            ++row;
        }
    });
    EXPECT_EQ(row, 3u);
    EXPECT_EQ(stored, (std::vector<std::string>{"x", "NULL", std::string("y\0z", 3)}));

    for (int run = 0; run < 2; ++run) {
        std::int64_t first = 0;
        db->executeEach("SELECT rowid FROM m WHERE rowid >= ? ORDER BY rowid", {DatabaseValue(2)},
                        [&](DatabaseCursor& cursor) {
                            ASSERT_TRUE(cursor.next());
                            first = cursor.intAt(0);
                        });
        EXPECT_EQ(first, 2);
    }
    EXPECT_THROW(db->executeEach("SELECT nothing FROM m", {}, [](DatabaseCursor&) {}), DatabaseError);
    EXPECT_THROW(db->executeEach(sql, {}, [](DatabaseCursor&) { throw std::runtime_error("reader failed"); }),
                 std::runtime_error);
    EXPECT_EQ(db->executeQuery(sql).size(), 3u);
}

// The reader of an attempt that ended busy is called again from the first row, so that what
// it gathers holds every row once.
TEST_F(GenericDatabaseTest, BusyRetryRunsTheReaderAgainFromTheFirstRow) {
    const auto db = openDatabase(kScript + "INSERT INTO t(id, v) VALUES (1, 0); INSERT INTO t(id, v) VALUES (2, 0);");
    RawConnection other(path, kKey);
    ASSERT_EQ(other.exec("BEGIN; SELECT * FROM t;"), SQLITE_OK);
    std::thread release([&] {
        log.waitFor("We received SQLITE_BUSY - let's try again...");
        other.exec("COMMIT");
    });
    int calls = 0;
    std::vector<std::int64_t> ids;
    db->executeEach("UPDATE t SET v = v + 1 RETURNING id", {}, [&](DatabaseCursor& cursor) {
        ++calls;
        ids.clear();
        while (cursor.next()) {
            ids.push_back(cursor.intAt(0));
        }
    });
    release.join();
    EXPECT_GE(calls, 2);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(db->executeQuery("SELECT id FROM t WHERE v = 1").size(), 2u);
}

TEST(CompareNoCaseTest, FoldsOnlyAsciiLettersAndStopsAtNul) {
    struct Case {
        std::string left;
        std::string right;
        int sign;
    };
    const std::vector<Case> cases{
        {"abc", "ABC", 0},
        {"a", "B", -1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"b", "", 1},
        // Other letters keep their bytes.
        {"\xC3\x89", "\xC3\xA9", -1},
        {"_", "a", -1},
        // The collation compares up to the first NUL, then the lengths.
        {std::string("x\0y", 3), std::string("x\0z", 3), 0},
        {std::string("x\0y", 3), std::string("x\0", 2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left + " / " + c.right);
        const int compared = compareNoCase(c.left, c.right);
        EXPECT_EQ((compared > 0) - (compared < 0), c.sign);
    }
}

// Attaching a keyed file from another device to the main database.
const std::string kMainKey = "x'0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0'";
const std::string kImportedKey = "x'A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90'";
const std::string kAttach = "ATTACH DATABASE ? AS DL KEY ?";

class KeyedAttachTest : public GenericDatabaseTest {
protected:
    // A keyed file from another device, with one room.
    std::string makeImported(const std::string& name, const std::string& key) {
        const std::string file = dir.file(name);
        GenericDatabase imported(file, "CREATE TABLE rooms(id TEXT); INSERT INTO rooms VALUES ('room-1');",
                                 test::bytesOf(key), false);
        return file;
    }

    GenericDatabase db{path, "CREATE TABLE rooms(id TEXT);", test::bytesOf(kMainKey), false};
};

TEST_F(KeyedAttachTest, AttachesWithTheBoundKeyAndPath) {
    // The path holds a quote: bound, it needs no escaping.
    const std::string file = makeImported("it's the old device.sqlite", kImportedKey);
    db.executeKeyedAttach(kAttach, file, test::bytesOf(kImportedKey));
    db.executeScript("INSERT INTO rooms SELECT id FROM DL.rooms;", true);
    db.executeScript("DETACH DATABASE 'DL';");
    EXPECT_EQ(getFirstRowText(db.executeQuery("SELECT id FROM rooms"), "id"), "room-1");
}

TEST_F(KeyedAttachTest, EmptyKeyAttachesAPlainFile) {
    const std::string file = makeImported("plain.sqlite", "");
    db.executeKeyedAttach(kAttach, file, SecureBytes());
    EXPECT_EQ(db.executeQuery("SELECT id FROM DL.rooms").size(), 1u);
}

TEST_F(KeyedAttachTest, WrongKeyFailsAndLeavesNothingAttached) {
    const std::string file = makeImported("imported.sqlite", kImportedKey);
    EXPECT_EQ(exceptionText([&] { db.executeKeyedAttach(kAttach, file, test::bytesOf(kMainKey)); }),
              "Error finalizing SQL.");
    EXPECT_TRUE(log.has("sqlite3_step returned SQLITE_NOTADB"));
    EXPECT_TRUE(log.has("The query: '" + kAttach + "'"));
    EXPECT_TRUE(db.executeQuery("SELECT name FROM pragma_database_list WHERE name = 'DL'").empty());
    // With the right key the same name attaches afterwards.
    db.executeKeyedAttach(kAttach, file, test::bytesOf(kImportedKey));
    EXPECT_EQ(db.executeQuery("SELECT id FROM DL.rooms").size(), 1u);
}

TEST_F(KeyedAttachTest, StatementMustTakePathAndKey) {
    const std::string file = makeImported("imported.sqlite", kImportedKey);
    EXPECT_EQ(
        exceptionText([&] { db.executeKeyedAttach("ATTACH DATABASE ? AS DL", file, test::bytesOf(kImportedKey)); }),
        "Parameter count mismatch.");
}

// Attaching, failing to attach and reading through the attached file at the most
// detailed log level: neither the key nor its hex form shows in any line.
TEST_F(KeyedAttachTest, KeyShowsInNoLogLine) {
    const std::string file = makeImported("imported.sqlite", kImportedKey);
    log.clear();
    db.executeKeyedAttach(kAttach, file, test::bytesOf(kImportedKey));
    EXPECT_THROW(db.executeKeyedAttach(kAttach, file, test::bytesOf(kImportedKey)), std::runtime_error); // DL in use
    EXPECT_THROW(db.executeQuery("SELECT nothing FROM DL.rooms"), std::runtime_error);
    db.executeScript("DETACH DATABASE 'DL';");
    EXPECT_THROW(db.executeKeyedAttach(kAttach, file, test::bytesOf(kMainKey)), std::runtime_error);
    db.close();
    db.executeQuery("SELECT 1");

    EXPECT_FALSE(log.all().empty());
    const SecureBytes importedKey = test::bytesOf(kImportedKey);
    for (const std::string& secret :
         {kImportedKey, kImportedKey.substr(2, 64), kMainKey.substr(2, 64),
          std::string(util::toHex(importedKey).data()),
          std::string(util::toHex(importedKey.data(), importedKey.size(), false).data())}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(log.mentions(secret));
    }
}

} // namespace
} // namespace vantorel
