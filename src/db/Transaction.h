#pragma once

#include "misc/FairRecursiveMutex.h"

#include <mutex>

namespace vantorel {

class GenericDatabase;

// One transaction on a connection, as a scope: the constructor begins it, commit() commits
// it, and the destructor rolls it back unless the commit went through. The connection's
// mutex is held for the scope's whole life, so no statement of another thread can land in
// the transaction. A writing transaction takes the write lock at the start (BEGIN
// IMMEDIATE): a busy database is waited out there, never half-way through. A reading one
// (BEGIN DEFERRED) leaves writers of other connections free and gives its statements one
// snapshot of the file; it may write the connection's own temporary tables, nothing else.
//
// Failures of BEGIN and COMMIT are thrown as the connection's DatabaseError; a failed commit
// leaves the transaction to the destructor's rollback, so nothing of it stays applied.
//
// A scope opened while the connection's transaction is already open (by an outer scope on
// the same thread, which holds the mutex) becomes a savepoint of it: its commit keeps its
// work for the outer transaction to commit or roll back, and leaving it without a commit
// undoes only its own work.
class Transaction {
public:
    enum class Mode { Write, Read };

    explicit Transaction(GenericDatabase& database, Mode mode = Mode::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    GenericDatabase& database;
    std::unique_lock<FairRecursiveMutex> lock;
    bool nested;
    bool committed = false;
};

} // namespace vantorel
