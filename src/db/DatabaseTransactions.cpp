#include "db/Database.h"
#include "misc/log.h"

#include <exception>
#include <mutex>

namespace vantorel {

void Database::runWithIdInTransaction(std::initializer_list<const char*> statements, const std::string& id) {
    // Holding the mutex keeps every other thread's statement out of the transaction, which
    // is the connection's and would otherwise take them in. IMMEDIATE takes the write lock at
    // once, so a busy database is waited out at the start and never half-way through.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    runStatement("BEGIN IMMEDIATE;");
    try {
        for (const char* statement : statements) {
            runStatement(statement, {DatabaseValue(id)});
        }
        runStatement("COMMIT;");
    } catch (const std::exception& failure) {
        try {
            runStatement("ROLLBACK;");
        } catch (const std::exception& rollbackFailure) {
            VLOG_ERROR("Rollback after '%s' failed: %s", failure.what(), rollbackFailure.what());
        }
        throw;
    }
}

} // namespace vantorel
