#include "db/Transaction.h"

#include "db/GenericDatabase.h"
#include "misc/log.h"

#include <exception>

namespace vantorel {

namespace {
constexpr const char* kSavepoint = "nested_transaction";
} // namespace

Transaction::Transaction(GenericDatabase& connection, Mode mode)
    : database(connection), lock(connection.mutex), nested(connection.inTransaction()) {
    if (nested) {
        database.executeQuery(std::string("SAVEPOINT ") + kSavepoint + ";");
    } else {
        database.executeQuery(mode == Mode::Write ? "BEGIN IMMEDIATE;" : "BEGIN DEFERRED;");
    }
}

Transaction::~Transaction() {
    if (committed) {
        return;
    }
    if (nested) {
        // Undoes this scope's work only; the outer transaction goes on.
        try {
            database.executeQuery(std::string("ROLLBACK TO ") + kSavepoint + ";");
            database.executeQuery(std::string("RELEASE ") + kSavepoint + ";");
        } catch (const std::exception& failure) {
            VLOG_ERROR("Rollback to savepoint failed: %s", failure.what());
        }
        return;
    }
    // A failed COMMIT may have ended the transaction itself (SQLite rolls back on some
    // errors) or left it open (a deferred constraint): only an open one is rolled back.
    if (database.inTransaction()) {
        database.rollback(true); // logs its failure; a destructor throws nothing
    }
}

void Transaction::commit() {
    database.executeQuery(nested ? std::string("RELEASE ") + kSavepoint + ";" : std::string("COMMIT;"));
    committed = true;
}

} // namespace vantorel
