#include "transports/linphone/LinphoneDatabaseKeys.h"

#include "crypto/CryptKey.h"
#include "db/RawDatabaseKey.h"
#include "misc/log.h"
#include "misc/util.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <sqlcipher/sqlite3.h>

namespace vantorel {

namespace {

constexpr const char* kRawKeyLabel = "sip-stack-databases";

struct RegisteredDatabase {
    SecureBytes key;
    LinphoneDatabaseKeys::Journal journal = LinphoneDatabaseKeys::Journal::Rollback;
};

std::mutex keysMutex;
std::map<std::string, RegisteredDatabase>& keys() {
    static std::map<std::string, RegisteredDatabase> table;
    return table;
}

// Without shared memory a write-ahead log needs exclusive locking, set before the first
// read; FULL syncs the log at every commit, so a commit is as durable as with the journal.
constexpr const char* kWriteAheadPragmas =
    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;";

// The journal stays as it was when the log cannot be set (a read-only connection, a wrong
// key): the connection still opens, and whatever fails shows in its own use.
void setWriteAhead(sqlite3* db, const char* file) {
    char* error = nullptr;
    if (sqlite3_exec(db, kWriteAheadPragmas, nullptr, nullptr, &error) != SQLITE_OK) {
        VLOG_WARNING("The SIP stack's database %s keeps its journal: %s", file, error != nullptr ? error : "");
    }
    sqlite3_free(error);
}

// SQLite names a file by its absolute path; the registered paths are compared in the same
// form.
std::string normalise(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored).string();
}

int keyConnection(sqlite3* db, const char** errorMessage, const void*) {
    const char* file = sqlite3_db_filename(db, "main");
    if (file == nullptr || *file == '\0') {
        return SQLITE_OK;
    }
    std::lock_guard lock(keysMutex);
    const auto found = keys().find(normalise(file));
    if (found == keys().end()) {
        return SQLITE_OK;
    }
    const SecureBytes& key = found->second.key;
    const int rc = sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) {
        VLOG_ERROR("Keying the SIP stack's database %s failed: %d:%s", file, rc, sqlite3_errstr(rc));
        *errorMessage = sqlite3_mprintf("keying failed");
        return rc;
    }
    if (found->second.journal == LinphoneDatabaseKeys::Journal::WriteAhead) {
        setWriteAhead(db, file);
    }
    return SQLITE_OK;
}

// Whether a connection keyed with the key reads the file; false when the file cannot be
// opened.
bool readsWith(const std::string& file, const SecureBytes& key, sqlite3** keep = nullptr) {
    sqlite3* db = nullptr;
    const bool reads =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (reads && keep != nullptr) {
        *keep = db;
    } else {
        sqlite3_close(db);
    }
    return reads;
}

} // namespace

SecureBytes LinphoneDatabaseKeys::rawKeyOf(const SecureBytes& databaseKey) {
    return RawDatabaseKey::derive(databaseKey, kRawKeyLabel);
}

void LinphoneDatabaseKeys::rekeyFromPassphrase(const std::string& file, const SecureBytes& passphrase,
                                               const SecureBytes& rawKey) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored) || readsWith(file, rawKey)) {
        return;
    }
    sqlite3* db = nullptr;
    if (!readsWith(file, passphrase, &db)) {
        // Another key: the core refuses to start on it.
        return;
    }
    const int rc = sqlite3_rekey(db, rawKey.data(), static_cast<int>(rawKey.size()));
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        VLOG_ERROR("Rekeying the SIP stack's database %s failed: %d:%s", file.c_str(), rc, sqlite3_errstr(rc));
        return;
    }
    VLOG(1, "The SIP stack's database %s now has a raw key", file.c_str());
}

void LinphoneDatabaseKeys::installHook() {
    static const int rc = sqlite3_auto_extension(reinterpret_cast<void (*)()>(keyConnection));
    if (rc != SQLITE_OK) {
        VLOG_ERROR("sqlite3_auto_extension failed: %d", rc);
    }
}

void LinphoneDatabaseKeys::add(const std::string& path, const SecureBytes& databaseKey, Journal journal) {
    if (path.empty()) {
        return;
    }
    installHook();
    const std::string file = normalise(path);
    const SecureBytes rawKey = rawKeyOf(databaseKey);
    {
        // The file's own connections below are keyed by hand, not by the hook.
        std::lock_guard lock(keysMutex);
        keys().erase(file);
    }
    if (!rawKey.empty()) {
        rekeyFromPassphrase(file, databaseKey, rawKey);
    }
    std::lock_guard lock(keysMutex);
    // Without a derived key the file stays keyed as before, with the database key itself.
    keys()[file] = RegisteredDatabase{rawKey.empty() ? databaseKey : rawKey, journal};
}

void LinphoneDatabaseKeys::remove(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::lock_guard lock(keysMutex);
    keys().erase(normalise(path));
}

bool LinphoneDatabaseKeys::opensWithKey(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        return true;
    }
    // The hook keys the connection. Read-write, though it only reads: a file with a
    // write-ahead log and no shared memory opens only so.
    sqlite3* db = nullptr;
    bool opens =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return opens;
}

} // namespace vantorel
