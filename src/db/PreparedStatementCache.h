#pragma once

#include <map>
#include <string>

struct sqlite3_stmt;

namespace vantorel {

// The prepared statements of one connection, by their exact SQL text. Not locked: only
// its owning connection uses it, under the connection's mutex.
class PreparedStatementCache {
public:
    PreparedStatementCache() = default;
    ~PreparedStatementCache();
    PreparedStatementCache(const PreparedStatementCache&) = delete;
    PreparedStatementCache& operator=(const PreparedStatementCache&) = delete;

    // The statement stored under the text, or null.
    sqlite3_stmt* find(const std::string& sql) const;
    void insert(const std::string& sql, sqlite3_stmt* statement);
    // Finalizes every stored statement and forgets them; must run before their connection closes.
    void finalizeAll();

private:
    std::map<std::string, sqlite3_stmt*> statements;
};

} // namespace vantorel
