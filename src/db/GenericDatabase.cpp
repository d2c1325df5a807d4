#include "db/GenericDatabase.h"

#include "db/DatabaseCursor.h"
#include "db/DatabaseError.h"
#include "db/MemVfs.h"
#include "db/PreparedStatementCache.h"
#include "misc/FileUtils.h"
#include "misc/ScopeExit.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "misc/util.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>
#include <utility>

namespace vantorel {

namespace {

using Clock = std::chrono::steady_clock;

// URI names must reach SQLite as URIs (the in-memory images attach through one), and
// SQLite's own default leaves them plain file names.
constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
constexpr int busyTimeoutMs = 100;
constexpr auto busyRetryPause = std::chrono::milliseconds(20);
constexpr long long slowStatementUs = 100000;
constexpr std::chrono::milliseconds defaultImageReadLimit(30000);
// Virtual machine steps between two looks at the clock while an image is attached.
constexpr int imageReadCheckInterval = 1000;

long long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Steps the statement until it stops delivering rows and returns the last step's code.
// A column's type is fixed by its first value that is not NULL, unless every value is to be
// read by its own storage class.
int readRows(sqlite3_stmt* statement, DatabaseResult& result, bool typeEveryValue) {
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) {
        return rc;
    }
    const int columnCount = sqlite3_column_count(statement);
    std::vector<std::string> names;
    std::vector<int> types;
    for (int column = 0; column < columnCount; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        names.emplace_back(name != nullptr ? name : "");
        types.push_back(sqlite3_column_type(statement, column));
    }
    const DatabaseCursor cursor(statement);
    while (rc == SQLITE_ROW) {
        DatabaseResultRow row(static_cast<size_t>(columnCount));
        for (int column = 0; column < columnCount; ++column) {
            int& type = types[static_cast<size_t>(column)];
            if (typeEveryValue) {
                type = SQLITE_NULL;
            }
            DatabaseResultValue value;
            cursor.readInto(column, type, value);
            row.add(names[static_cast<size_t>(column)], std::move(value));
        }
        result.push_back(std::move(row));
        rc = sqlite3_step(statement);
    }
    return rc;
}

// sqlite3_bind_blob takes a null pointer for NULL, so an empty blob is bound as a
// zero-length blob instead (a zero-length key means "no key" to an attach, NULL means
// "the main database's key").
int bindBlob(sqlite3_stmt* statement, int index, const unsigned char* data, size_t size, sqlite3_destructor_type owner) {
    if (size == 0) {
        return sqlite3_bind_zeroblob(statement, index, 0);
    }
    return sqlite3_bind_blob64(statement, index, data, size, owner);
}

// With its explicit length: SQLite would otherwise store a text only up to its first NUL,
// while the caller's checks saw the whole of it.
int bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bindValue(sqlite3_stmt* statement, int index, const DatabaseValue& value) {
    switch (value.kind) {
    case DatabaseValue::Int64:
        return sqlite3_bind_int64(statement, index, value.integer);
    case DatabaseValue::Double:
        return sqlite3_bind_double(statement, index, value.real);
    case DatabaseValue::Text:
        return bindText(statement, index, value.text);
    case DatabaseValue::Blob:
        return bindBlob(statement, index, value.blob.data(), value.blob.size(), SQLITE_TRANSIENT);
    case DatabaseValue::Null:
        return sqlite3_bind_null(statement, index);
    default:
        throw DatabaseError("Unsupported query parameter.", SQLITE_MISUSE);
    }
}

void checkParameterCount(sqlite3_stmt* statement, size_t count) {
    if (static_cast<size_t>(sqlite3_bind_parameter_count(statement)) != count) {
        throw DatabaseError("Parameter count mismatch.", SQLITE_RANGE);
    }
}

void checkBound(int rc) {
    if (rc != SQLITE_OK) {
        throw DatabaseError("Error binding parameter.", rc);
    }
}

// Outside input reaches the connection as attached images and files: SQL functions with side
// effects must not run from their views, triggers or column definitions, and no statement
// may write a schema directly.
void distrustSchemas(sqlite3* handle) {
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

// The rows that sqlite3_exec hands out, and an exception that must not cross SQLite's C frames.
struct ScriptRows {
    DatabaseResult rows;
    std::exception_ptr failure;
};

} // namespace

GenericDatabase::GenericDatabase(std::string databasePath, const std::string& creationScript,
                                 std::span<const unsigned char> databaseKey, bool lowMemoryMode)
    : key(databaseKey.begin(), databaseKey.end()), statementCache(std::make_shared<PreparedStatementCache>()),
      lowMemory(lowMemoryMode), path(std::move(databasePath)), imageReadLimit(defaultImageReadLimit) {
    open(creationScript);
}

GenericDatabase::~GenericDatabase() {
    close();
    if (deleteOnDestruction) {
        util::removeFile(path);
    }
}

void GenericDatabase::open(const std::string& creationScript) {
    try {
        openConnection(creationScript);
    } catch (...) {
        // No half-open connection may stay behind: the next statement would run on it.
        close();
        throw;
    }
}

void GenericDatabase::openConnection(const std::string& creationScript) {
    const bool existed = fileExists();
    const Clock::time_point start = Clock::now();
    VLOG(1, "Opening database %s", path.c_str());
    const int rc = sqlite3_open_v2(path.c_str(), &handle, openFlags, nullptr);
    if (handle != nullptr) {
        sqlite3_extended_result_codes(handle, 1);
    }
    if (rc != SQLITE_OK) {
        throw DatabaseError(std::string("Error opening database. Error: ") + sqlite3_errmsg(handle), rc);
    }
    distrustSchemas(handle);
    const Clock::time_point opened = Clock::now();

    keyConnection();
    if (!lowMemory) {
        // The check reads every page once and some tables twice; with the full page cache in
        // place first, the second pass, the index statistics and the first reads of the
        // account find their pages decrypted already. A wrong key fails at the cache size as
        // it would in the check: SQLite finds no database in the file when it is prepared.
        applyCacheSettings();
        if (!quickCheck()) {
            VLOG_ERROR("Database integrity check failed!");
        }
    }
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    const Clock::time_point checked = Clock::now();

    if (existed) {
        executeScript("PRAGMA user_version;", false);
    } else if (!creationScript.empty()) {
        executeScript(creationScript, false);
    }
    if (lowMemory) {
        // Only once the file has been read: a wrong key shows in "PRAGMA user_version;".
        applyCacheSettings();
    }
    logSqliteVersion();
    const Clock::time_point done = Clock::now();

    const long long opening = millisecondsBetween(start, opened);
    const long long keying = millisecondsBetween(opened, checked);
    const long long scripts = millisecondsBetween(checked, done);
    VLOG(1, "Opening the database took %lld + %lld + %lld = %lld ms", opening, keying, scripts,
         opening + keying + scripts);
}

void GenericDatabase::keyConnection() {
    // An empty key means a plain file (the login database); the keyed SQLite refuses
    // sqlite3_key with no key bytes, and an unkeyed connection is exactly that.
    if (key.empty()) {
        return;
    }
    sqlite3* keyedHandle = handle;
    const int rc = sqlite3_key(handle, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) {
        // Closed before the error line, so the log shows the connection gone when keying fails.
        close();
        VLOG_ERROR("Database keying failed: sqlite3_key(%p, %p, %zu) = %d:%s", static_cast<void*>(keyedHandle),
                   static_cast<const void*>(key.data()), key.size(), rc, sqlite3_errstr(rc));
        throw DatabaseError("Error setting encryption key", rc);
    }
}

void GenericDatabase::applyCacheSettings() {
    if (lowMemory) {
        executeQuery("PRAGMA cache_size=50");
    } else {
        // Before the cache size, which loads the schema: a change of the temporary storage
        // drops the schemas that the connection has read.
        executeQuery("PRAGMA temp_store=MEMORY");
        executeQuery("PRAGMA cache_size=20000");
    }
}

void GenericDatabase::logSqliteVersion() {
    if (logbackend::currentCutoff() >= 1) {
        const DatabaseResult version = executeQuery("SELECT sqlite_version();");
        VLOG(1, "SQLite3 version: %s", getFirstRowTextAt(version, 0).c_str());
    }
}

void GenericDatabase::close() {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    if (handle == nullptr) {
        return;
    }
    statementCache->finalizeAll();
    VLOG(1, "Closing database: %s", path.c_str());
    sqlite3_close(handle);
    handle = nullptr;
    // The attachments ended with the connection.
    attachedImages.clear();
}

bool GenericDatabase::isOpen() {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    return handle != nullptr;
}

void GenericDatabase::markForDeletion() { deleteOnDestruction = true; }

bool GenericDatabase::fileExists() const { return FileUtils::fileExists(path); }

bool GenericDatabase::isLowMemory() const { return lowMemory; }

void GenericDatabase::ensureOpen(bool logFailure) {
    if (handle != nullptr) {
        return;
    }
    VLOG(1, "Auto open database");
    open("");
    if (handle == nullptr) {
        if (logFailure) {
            VLOG_ERROR("Error executing query. Error: Database doesn't exist.");
        }
        throw DatabaseError("Error executing query. Error: Database doesn't exist.", SQLITE_CANTOPEN);
    }
}

DatabaseResult GenericDatabase::executeQuery(const std::string& sql, const std::vector<DatabaseValue>& values,
                                             bool transaction) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    ensureOpen(false);
    const Clock::time_point start = Clock::now();
    startStatementClock(start);
    // In low-memory mode no prepared statement outlives the call, whichever way it ends.
    ScopeExit dropStatements([this] {
        if (lowMemory) {
            statementCache->finalizeAll();
        }
    });
    DatabaseResult result = stepToEnd(
        sql, transaction, [&] { return prepareStatement(sql); },
        [&](sqlite3_stmt* statement) { bindValues(statement, values); });

    const long long elapsedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    if (elapsedUs > slowStatementUs) {
        VLOG(1, "Warning! Slow (%lld ms) SQL query: %s", (elapsedUs + 500) / 1000, sql.c_str());
    }
    return result;
}

DatabaseResult GenericDatabase::executeOnce(const std::string& sql) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    ensureOpen(false);
    startStatementClock(Clock::now());
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepared(prepareUncached(sql), sqlite3_finalize);
    return stepToEnd(
        sql, false, [&] { return prepared.get(); },
        [](sqlite3_stmt* statement) { checkParameterCount(statement, 0); }, true);
}

void GenericDatabase::executeKeyedAttach(const std::string& statement, const std::string& filePath,
                                         const SecureBytes& fileKey) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    ensureOpen(false);
    // Kept out of the statement cache: its bindings hold the key for as long as it lives.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepared(prepareUncached(statement), sqlite3_finalize);
    stepToEnd(
        statement, false, [&] { return prepared.get(); },
        [&](sqlite3_stmt* attach) {
            checkParameterCount(attach, 2);
            checkBound(bindText(attach, 1, filePath));
            // Bound in place: SQLite makes no copy of the key that would outlive the call.
            checkBound(bindBlob(attach, 2, fileKey.data(), fileKey.size(), SQLITE_STATIC));
        });
}

DatabaseResult GenericDatabase::stepToEnd(const std::string& sql, bool transaction, const StatementSource& source,
                                          const Binder& bind, bool typeEveryValue) {
    DatabaseResult result;
    runStatement(sql, transaction, source, bind, [&](sqlite3_stmt* statement) {
        // A fresh result per attempt: rows of an attempt that ended busy are not delivered.
        result.clear();
        return readRows(statement, result, typeEveryValue);
    });
    return result;
}

void GenericDatabase::executeEach(const std::string& sql, const std::vector<DatabaseValue>& values,
                                  const std::function<void(DatabaseCursor&)>& read) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    ensureOpen(false);
    startStatementClock(Clock::now());
    ScopeExit dropStatements([this] {
        if (lowMemory) {
            statementCache->finalizeAll();
        }
    });
    runStatement(
        sql, false, [&] { return prepareStatement(sql); },
        [&](sqlite3_stmt* statement) { bindValues(statement, values); },
        [&](sqlite3_stmt* statement) {
            DatabaseCursor cursor(statement);
            read(cursor);
            // A reader that stopped before the end has read all it wanted.
            const int rc = cursor.resultCode();
            return rc == SQLITE_ROW || rc == SQLITE_OK ? SQLITE_DONE : rc;
        });
}

void GenericDatabase::runStatement(const std::string& sql, bool transaction, const StatementSource& source,
                                   const Binder& bind, const RowReader& read) {
    for (;;) {
        begin(transaction);
        ScopeExit rollbackUnlessSettled([&] { rollback(transaction); });
        int rc = SQLITE_OK;
        {
            sqlite3_stmt* statement = source();
            // The statement stays usable (and in the cache) however this attempt ends.
            ScopeExit resetStatement([statement] {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            });
            bind(statement);
            rc = read(statement);
        }
        rollbackUnlessSettled.dismiss();
        if (rc == SQLITE_DONE) {
            commit(transaction);
            return;
        }
        if (rc == SQLITE_BUSY) {
            rollback(transaction);
            VLOG_WARNING("We received SQLITE_BUSY - let's try again...");
            std::this_thread::sleep_for(busyRetryPause);
            continue;
        }
        VLOG_ERROR("sqlite3_step returned %s", sqliteResultCodeToString(rc));
        VLOG_ERROR("The query: '%s'", sql.c_str());
        rollback(transaction);
        throw DatabaseError("Error finalizing SQL.", rc);
    }
}

sqlite3_stmt* GenericDatabase::prepareStatement(const std::string& sql) {
    if (sqlite3_stmt* cached = statementCache->find(sql)) {
        return cached;
    }
    sqlite3_stmt* statement = prepareUncached(sql);
    statementCache->insert(sql, statement);
    return statement;
}

sqlite3_stmt* GenericDatabase::prepareUncached(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(handle);
        VLOG_ERROR("Error (%d) preparing query '%s'", rc, sql.c_str());
        VLOG_ERROR("Error string: %s", message.c_str());
        throw DatabaseError("Error preparing query: " + message, rc);
    }
    if (statement == nullptr) {
        // Only white space or comments: there is nothing to run.
        VLOG_ERROR("Error (%d) preparing query '%s'", rc, sql.c_str());
        throw DatabaseError("Error preparing query: no statement in the SQL text", SQLITE_MISUSE);
    }
    return statement;
}

void GenericDatabase::bindValues(sqlite3_stmt* statement, const std::vector<DatabaseValue>& values) {
    checkParameterCount(statement, values.size());
    int index = 1;
    for (const DatabaseValue& value : values) {
        checkBound(bindValue(statement, index++, value));
    }
}

DatabaseResult GenericDatabase::executeScript(const std::string& sql, bool transaction) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    ensureOpen(true);
    startStatementClock(Clock::now());
    begin(transaction);
    ScriptRows script;
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql.c_str(), scriptRowCallback, &script, &message);
    if (script.failure) {
        sqlite3_free(message);
        rollback(transaction);
        std::rethrow_exception(script.failure);
    }
    if (rc != SQLITE_OK) {
        VLOG_ERROR("Error executing '%s'.", sql.c_str());
        VLOG_ERROR("Error (%s): %s", sqliteResultCodeToString(rc), message != nullptr ? message : "");
        sqlite3_free(message);
        rollback(transaction);
        if (rc == SQLITE_NOTADB) {
            VLOG_ERROR("Key does not match database, or database is damaged.");
            throw DatabaseError("Key does not match database, or database is damaged", rc);
        }
        throw DatabaseError("Database error", rc);
    }
    commit(transaction);
    return std::move(script.rows);
}

int GenericDatabase::scriptRowCallback(void* context, int columnCount, char** values, char** names) {
    auto* script = static_cast<ScriptRows*>(context);
    try {
        DatabaseResultRow row(static_cast<size_t>(columnCount));
        for (int column = 0; column < columnCount; ++column) {
            row.addText(names[column] != nullptr ? names[column] : "",
                        values[column] != nullptr ? values[column] : "");
        }
        script->rows.push_back(std::move(row));
        return 0;
    } catch (...) {
        script->failure = std::current_exception();
        return 1; // stops the script; the exception is rethrown once SQLite has returned
    }
}

void GenericDatabase::runTransactionControl(const char* statement, const char* action) {
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, statement, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        VLOG_ERROR("%s failed (%d) with error: %s", action, rc, message != nullptr ? message : "");
    }
    sqlite3_free(message);
}

void GenericDatabase::begin(bool transaction) {
    if (transaction) {
        runTransactionControl("BEGIN", "Begin");
    }
}

void GenericDatabase::commit(bool transaction) {
    if (transaction) {
        runTransactionControl("COMMIT", "Commit");
    }
}

void GenericDatabase::rollback(bool transaction) {
    if (!transaction) {
        return;
    }
    VLOG_ERROR("Doing rollback on transaction...");
    runTransactionControl("ROLLBACK", "Rollback");
}

bool GenericDatabase::inTransaction() {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    return handle != nullptr && sqlite3_get_autocommit(handle) == 0;
}

void GenericDatabase::beginTransaction() { begin(true); }

void GenericDatabase::commitTransaction() { commit(true); }

bool GenericDatabase::quickCheck() {
    const DatabaseResult result = executeQuery("PRAGMA quick_check");
    const std::string verdict = getFirstRowText(result, "quick_check");
    VLOG(1, "PRAGMA quick_check: '%s'", verdict.c_str());
    return verdict == "ok";
}

char* GenericDatabase::formatMemoryImageQuery(const std::string& statementTemplate,
                                              std::span<const unsigned char> image) {
    if (image.empty()) {
        return nullptr;
    }
    // A name of its own for every image: with "cache=private", no two attaches can end up
    // sharing one pager, even where shared caches are enabled.
    static std::atomic<unsigned long long> imageNumber{0};
    char* uri = sqlite3_mprintf("file:image-%llu?ptr=0x%p&sz=%lld&vfs=memvfs&cache=private", ++imageNumber,
                                static_cast<const void*>(image.data()), static_cast<long long>(image.size()));
    if (uri == nullptr) {
        return nullptr;
    }
    // Only the template's "%s" is filled in; the template itself is never used as a format.
    const size_t slot = statementTemplate.find("%s");
    const std::string before = statementTemplate.substr(0, slot);
    const std::string after = slot == std::string::npos ? std::string() : statementTemplate.substr(slot + 2);
    char* text = nullptr;
    const int length = util::asprintf(&text, "%s%s%s", before.c_str(), slot == std::string::npos ? "" : uri,
                                      after.c_str());
    sqlite3_free(uri);
    if (length < 0) {
        return nullptr;
    }
    if (sqlite3_enable_memvfs() != SQLITE_OK) {
        std::free(text);
        return nullptr;
    }
    return text;
}

void GenericDatabase::attachMemoryImage(const std::string& statementTemplate, const std::string& schemaName,
                                        std::span<const unsigned char> image) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    MemoryImageRegistration registration(image);
    const std::unique_ptr<char, decltype(&std::free)> statement(
        formatMemoryImageQuery(statementTemplate, image), &std::free);
    if (!statement) {
        VLOG_ERROR("No attach statement for an image of %zu bytes", image.size());
        throw DatabaseError("Error attaching image", SQLITE_MISUSE);
    }
    const bool schemaInUse = isAttached(schemaName);
    try {
        executeScript(statement.get(), false);
    } catch (...) {
        // The attach itself may have gone through before a later statement of the script
        // failed: the caller takes the image back, so nothing may stay attached to it. A
        // schema that was in use before is another attachment, which stays.
        if (!schemaInUse && isAttached(schemaName)) {
            detachImage(schemaName);
        }
        throw;
    }
    attachedImages.emplace(schemaName, std::move(registration));
    sqlite3_progress_handler(handle, imageReadCheckInterval, &GenericDatabase::stopOverdueImageRead, this);
}

void GenericDatabase::detachSchema(const std::string& schemaName) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    if (attachedImages.contains(schemaName)) {
        detachImage(schemaName);
    } else {
        executeQuery("DETACH DATABASE ?;", {DatabaseValue(schemaName)});
    }
}

void GenericDatabase::detachImage(const std::string& schemaName) {
    try {
        executeQuery("DETACH DATABASE ?;", {DatabaseValue(schemaName)});
    } catch (const std::exception& failure) {
        // The caller takes the image back now, so it must not stay attached: closing ends every
        // attachment, and the next statement opens the connection again.
        VLOG_ERROR("Detaching %s failed (%s); closing the connection instead", schemaName.c_str(),
                   failure.what());
        close();
        return;
    }
    releaseMemoryImage(schemaName);
}

void GenericDatabase::setImageReadLimit(std::chrono::milliseconds limit) {
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    imageReadLimit = limit;
}

bool GenericDatabase::isAttached(const std::string& schemaName) {
    return !executeQuery("SELECT 1 FROM pragma_database_list WHERE name = ?;", {DatabaseValue(schemaName)})
                .empty();
}

void GenericDatabase::releaseMemoryImage(const std::string& schemaName) {
    attachedImages.erase(schemaName);
    if (attachedImages.empty() && handle != nullptr) {
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    }
}

void GenericDatabase::startStatementClock(Clock::time_point start) {
    // While an image is attached, one deadline, set when the attach began, holds for every
    // statement: an import made of many statements that each stay within the limit would
    // otherwise hold the connection for as long as its image makes it.
    if (attachedImages.empty()) {
        statementDeadline = start + imageReadLimit;
    }
}

int GenericDatabase::stopOverdueImageRead(void* context) {
    // Runs on the thread that steps the statement, which holds the mutex.
    const auto* database = static_cast<const GenericDatabase*>(context);
    if (Clock::now() <= database->statementDeadline) {
        return 0;
    }
    VLOG_ERROR("Statement stopped: it ran past %lld ms after an image was attached",
               static_cast<long long>(database->imageReadLimit.count()));
    return 1;
}

} // namespace vantorel
