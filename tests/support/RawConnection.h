#pragma once

#include <sqlcipher/sqlite3.h>

#include <stdexcept>
#include <string>

namespace vantorel::test {

// A second, bare SQLite connection to a database file, keyed like the SDK's, for
// holding locks and looking at files behind the connection under test. An empty key
// opens the file plain.
class RawConnection {
public:
    RawConnection(const std::string& path, const std::string& key) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
            (!key.empty() && sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK)) {
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~RawConnection() { sqlite3_close(db); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // sqlite3_exec's result code; no busy waiting.
    int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

    sqlite3* get() const { return db; }

private:
    sqlite3* db = nullptr;
};

} // namespace vantorel::test
