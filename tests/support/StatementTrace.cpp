/*
 * Hooks into SQLite so that tests can see which SQL ran. The constructor publishes the recorder in
 * a process-wide pointer and registers an auto-extension, which puts a trace hook on new
 * connections. The hook passes each starting statement to record(), which stores it and calls the
 * listener. currentMutex guards the pointer, mutex_ the recorder's own list and listener.
 */
#include "StatementTrace.h"

#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <utility>

namespace vantorel::test {

namespace {

// The recorder that the hook of every traced connection reports to; none between recorders.
std::mutex currentMutex;
StatementTrace* current = nullptr;

int traceStatement(unsigned type, void*, void* statementPointer, void*) {
    if (type != SQLITE_TRACE_STMT) {
        return 0;
    }
    auto* statement = static_cast<sqlite3_stmt*>(statementPointer);
    // SQLite allocates this text, and gives null when memory runs out or a size limit is hit; it
    // is copied before it is freed.
    char* expanded = sqlite3_expanded_sql(statement);
    StatementTrace::Statement recorded{sqlite3_sql(statement), expanded != nullptr ? expanded : ""};
    sqlite3_free(expanded);
    // Held until record() and its listener return, so the destructor cannot finish while a hook
    // still uses the recorder.
    const std::lock_guard lock(currentMutex);
    if (current != nullptr) {
        current->record(std::move(recorded));
    }
    return 0;
}

// Runs for every connection that opens while the extension is registered.
int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
}

using EntryPoint = void (*)();

// SQLite takes the entry point as a plain void function but calls it with the arguments of
// traceConnection.
EntryPoint traceEntryPoint() {
    return reinterpret_cast<EntryPoint>(&traceConnection);
}

} // namespace

StatementTrace::StatementTrace() {
    {
        const std::lock_guard lock(currentMutex);
        if (current != nullptr) {
            throw std::logic_error("one StatementTrace at a time");
        }
        current = this;
    }
    sqlite3_auto_extension(traceEntryPoint());
}

StatementTrace::~StatementTrace() {
    // Unregistering first keeps new connections unhooked; those already open keep the hook and
    // find no recorder.
    sqlite3_cancel_auto_extension(traceEntryPoint());
    const std::lock_guard lock(currentMutex);
    current = nullptr;
}

std::vector<StatementTrace::Statement> StatementTrace::statements() const {
    const std::lock_guard lock(mutex_);
    return statements_;
}

std::vector<StatementTrace::Statement> StatementTrace::startingWith(const std::string& prefix) const {
    std::vector<Statement> found;
    for (Statement& statement : statements()) {
        if (statement.sql.starts_with(prefix)) {
            found.push_back(std::move(statement));
        }
    }
    return found;
}

void StatementTrace::clear() {
    const std::lock_guard lock(mutex_);
    statements_.clear();
}

void StatementTrace::setListener(std::function<void(const Statement&)> listener) {
    const std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void StatementTrace::record(Statement statement) {
    std::function<void(const Statement&)> listener;
    {
        const std::lock_guard lock(mutex_);
        statements_.push_back(statement);
        // Copied so that it runs without mutex_ held and may itself call statements() or clear().
        listener = listener_;
    }
    if (listener) {
        listener(statement);
    }
}

std::string withValues(const std::string& sql, const std::vector<std::string>& literals) {
    std::string text;
    std::size_t next = 0;
    for (const char c : sql) {
        if (c != '?') {
            text += c;
        } else if (next < literals.size()) {
            // With 1 and 2, "a = ? AND b = ?" becomes "a = 1 AND b = 2"; inserted values are not
            // scanned again, so they may hold "?".
            text += literals[next++];
        } else {
            throw std::invalid_argument("more parameters than values");
        }
    }
    if (next != literals.size()) {
        throw std::invalid_argument("more values than parameters");
    }
    return text;
}

std::string quoted(const std::string& text) {
    std::string literal = "'";
    for (const char c : text) {
        literal += c == '\'' ? "''" : std::string(1, c);
    }
    return literal + "'";
}

} // namespace vantorel::test
