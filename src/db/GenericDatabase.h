#pragma once

#include "communication-sdk/SecureString.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseValue.h"
#include "db/MemoryImageRegistration.h"
#include "misc/FairRecursiveMutex.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vantorel {

class DatabaseCursor;
class PreparedStatementCache;

// The one connection to one keyed SQLite file through which the SDK reaches SQLite:
// opens and keys the file, runs single statements with bound values (typed rows) and
// scripts (text rows), caches prepared statements per SQL text, waits out a busy
// database and reopens itself on the next statement after it was closed.
//
// Every failure is a DatabaseError (a std::runtime_error) with a fixed text and SQLite's
// result code. The connection trusts no schema it did not write: SQL functions with side
// effects never run from views, triggers or column definitions, and the schema cannot be
// written directly (SQLite's "trusted_schema" off, "defensive" on).
class GenericDatabase {
public:
    // Opens the file (creating it, and running the creation script on it, when it is new).
    // Throws std::runtime_error when the file cannot be opened with the key. The key bytes are
    // copied into wiping memory, whichever byte vector holds them; an empty key opens a plain
    // (unencrypted) file.
    GenericDatabase(std::string path, const std::string& creationScript, std::span<const unsigned char> key,
                    bool lowMemory);
    ~GenericDatabase();
    GenericDatabase(const GenericDatabase&) = delete;
    GenericDatabase& operator=(const GenericDatabase&) = delete;

    // Opens, keys, checks and tunes the connection. Takes no lock of its own: callers
    // hold the mutex (or construct the object). A failure leaves the connection closed.
    void open(const std::string& creationScript);
    void close();
    bool isOpen();
    // The file is deleted when the object is destroyed.
    void markForDeletion();

    // Runs the first statement of the text with the values bound to its parameters.
    DatabaseResult executeQuery(const std::string& sql, const std::vector<DatabaseValue>& values = {},
                                bool transaction = false);
    // Runs the first statement of the text, which takes no parameters, once: for texts that
    // never recur, such as statements that carry their values inline, and for copying rows as
    // they are stored. The statement is not kept in the cache, which such texts would fill
    // without bound, and every value is read by its own storage class: a NULL stays NULL in
    // every row, where executeQuery reads it as 0 in a column whose first value was a number.
    DatabaseResult executeOnce(const std::string& sql);
    // Runs the first statement of the text with the values bound to its parameters and hands
    // its rows to `read` one at a time, for results too large to hold whole. `read` steps the
    // cursor and may stop before the end; when the database was busy it is called again from
    // the first row, so it starts its work afresh on every call. What it throws reaches the
    // caller.
    void executeEach(const std::string& sql, const std::vector<DatabaseValue>& values,
                     const std::function<void(DatabaseCursor&)>& read);
    // Runs every statement of the text; each row comes back with all its columns as text.
    DatabaseResult executeScript(const std::string& sql, bool transaction = false);
    // Attaches a keyed database file: the statement (such as "ATTACH DATABASE ? AS DL KEY ?")
    // gets the path bound to its first parameter and the key bytes to its second, so that
    // neither is part of any SQL text, statement cache entry or log line. An empty key
    // attaches a plain file.
    void executeKeyedAttach(const std::string& statement, const std::string& filePath, const SecureBytes& fileKey);
    // Attaches an image held in memory under schemaName: the script (an ATTACH ... AS the
    // schema with "%s" for the file name, optionally followed by pragmas of the schema) runs
    // with the image's file name from formatMemoryImageQuery. The image is registered with the
    // file system until detachSchema or close; it must stay alive and unchanged until then.
    // While an image is attached, every statement of the connection is stopped (SQLITE_INTERRUPT)
    // when it runs past the image read limit, counted from the start of the attach. Throws when the image is empty or the
    // attach fails; a failed script leaves nothing attached.
    void attachMemoryImage(const std::string& statementTemplate, const std::string& schemaName,
                           std::span<const unsigned char> image);
    // Detaches the schema and ends the registration of an image attached under it. An image
    // is detached in any case: where SQLite refuses (inside a transaction, say), the
    // connection is closed instead, which ends every attachment and rolls back what was open.
    void detachSchema(const std::string& schemaName);
    // The longest statements may run, all together, while an image is attached (30 seconds
    // unless set).
    void setImageReadLimit(std::chrono::milliseconds limit);

    void beginTransaction();
    void commitTransaction();

    bool quickCheck();
    bool fileExists() const;
    bool isLowMemory() const;

    // The statement template with its "%s" replaced by a "file:" URI that reaches the
    // image through the "memvfs" file system, as a text allocated with malloc (release it
    // with free); null for an empty image or on failure. Each call names the image anew, and
    // the name asks for a pager of its own, so no two attaches share one. The file system
    // opens the image only while it is registered (attachMemoryImage does that). The image is
    // not copied: it must stay alive and unchanged while the attached database is in use.
    static char* formatMemoryImageQuery(const std::string& statementTemplate, std::span<const unsigned char> image);

protected:
    const std::string& getPath() const { return path; }
    const SecureBytes& getKey() const { return key; }

private:
    // Holds the mutex for its whole life and needs to know whether a transaction is open.
    friend class Transaction;

    using StatementSource = std::function<sqlite3_stmt*()>;
    using Binder = std::function<void(sqlite3_stmt*)>;
    // Reads the rows of a bound statement and returns the last step's code.
    using RowReader = std::function<int(sqlite3_stmt*)>;

    void openConnection(const std::string& creationScript);
    void keyConnection();
    // The page cache and temporary storage of the mode.
    void applyCacheSettings();
    void logSqliteVersion();
    void ensureOpen(bool logFailure);

    void begin(bool transaction);
    void commit(bool transaction);
    void rollback(bool transaction);
    // Runs BEGIN, COMMIT or ROLLBACK; a failure is logged under the action's name, not thrown.
    void runTransactionControl(const char* statement, const char* action);
    bool inTransaction();

    bool isAttached(const std::string& schemaName);
    // Detaches an image; when that fails, closes the connection, which ends every attachment.
    void detachImage(const std::string& schemaName);
    void releaseMemoryImage(const std::string& schemaName);
    void startStatementClock(std::chrono::steady_clock::time_point start);
    static int stopOverdueImageRead(void* context);

    sqlite3_stmt* prepareStatement(const std::string& sql);
    sqlite3_stmt* prepareUncached(const std::string& sql);
    static void bindValues(sqlite3_stmt* statement, const std::vector<DatabaseValue>& values);
    DatabaseResult stepToEnd(const std::string& sql, bool transaction, const StatementSource& source,
                             const Binder& bind, bool typeEveryValue = false);
    // Runs the statement once the database is not busy (the reader starts afresh on every
    // attempt); throws for any other failure.
    void runStatement(const std::string& sql, bool transaction, const StatementSource& source, const Binder& bind,
                      const RowReader& read);
    static int scriptRowCallback(void* context, int columnCount, char** values, char** names);

    sqlite3* handle = nullptr;
    SecureBytes key;
    bool deleteOnDestruction = false;
    std::shared_ptr<PreparedStatementCache> statementCache;
    bool lowMemory;
    std::string path;
    // Images attached through memvfs, by schema name, and the bound on statements meanwhile.
    std::map<std::string, MemoryImageRegistration> attachedImages;
    std::chrono::milliseconds imageReadLimit;
    std::chrono::steady_clock::time_point statementDeadline;

protected:
    // Guards the connection and the statement cache; derived classes take it across
    // operations that close and reopen the file. Threads get it in turn: a long job that
    // works in pages (the phone book's fill) lets a search asked meanwhile run between two
    // pages instead of after the job.
    FairRecursiveMutex mutex;
};

} // namespace vantorel
