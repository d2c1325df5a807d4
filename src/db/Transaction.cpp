#include "db/Transaction.h"

#include "db/GenericDatabase.h"

namespace vantorel {

Transaction::Transaction(GenericDatabase& connection) : database(connection), lock(connection.mutex) {
    database.executeQuery("BEGIN IMMEDIATE;");
}

Transaction::~Transaction() {
    // A failed COMMIT may have ended the transaction itself (SQLite rolls back on some
    // errors) or left it open (a deferred constraint): only an open one is rolled back.
    if (!committed && database.inTransaction()) {
        database.rollback(true); // logs its failure; a destructor throws nothing
    }
}

void Transaction::commit() {
    database.executeQuery("COMMIT;");
    committed = true;
}

} // namespace vantorel
