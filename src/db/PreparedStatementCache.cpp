/*
 * Owns prepared statements by SQL text, finalizing them on replacement or destruction, so a
 * pointer from find must not be kept past either.
 */
#include "db/PreparedStatementCache.h"

#include <sqlcipher/sqlite3.h>

namespace vantorel {

PreparedStatementCache::~PreparedStatementCache() { finalizeAll(); }

sqlite3_stmt* PreparedStatementCache::find(const std::string& sql) const {
    const auto it = statements.find(sql);
    return it == statements.end() ? nullptr : it->second;
}

void PreparedStatementCache::insert(const std::string& sql, sqlite3_stmt* statement) {
    const auto [it, inserted] = statements.try_emplace(sql, statement);
    // Storing the same pointer again must not finalize it, or the map would keep a dead statement.
    if (!inserted && it->second != statement) {
        sqlite3_finalize(it->second);
        it->second = statement;
    }
}

void PreparedStatementCache::finalizeAll() {
    for (const auto& entry : statements) {
        sqlite3_finalize(entry.second);
    }
    statements.clear();
}

} // namespace vantorel
