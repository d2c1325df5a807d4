/*
 * Runs several statements as one unit: each method opens a Transaction on this database and
 * commits only after the last statement has succeeded, so an exception on the way skips the
 * commit.
 */
#include "db/Database.h"
#include "db/Transaction.h"

#include <iterator>

namespace vantorel {

DatabaseResult Database::runWithIdInTransaction(std::initializer_list<const char*> statements,
                                                const std::string& id) {
    Transaction transaction(*this);
    DatabaseResult rows;
    for (const char* statement : statements) {
        DatabaseResult statementRows = queryRows(statement, {DatabaseValue(id)});
        // Rows follow statement order, with nothing to tell which statement gave them.
        rows.insert(rows.end(), std::make_move_iterator(statementRows.begin()),
                    std::make_move_iterator(statementRows.end()));
    }
    transaction.commit();
    return rows;
}

void Database::runScriptInTransaction(const std::string& script) {
    Transaction transaction(*this);
    executeScript(script, false);
    transaction.commit();
}

} // namespace vantorel
