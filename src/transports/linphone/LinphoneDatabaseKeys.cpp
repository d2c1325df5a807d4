#include "transports/linphone/LinphoneDatabaseKeys.h"

#include "misc/log.h"

// sqlite3_key is declared only for builds with the keyed-database interface.
#define SQLITE_HAS_CODEC 1
#include <filesystem>
#include <map>
#include <mutex>
#include <sqlcipher/sqlite3.h>

namespace vantorel {

namespace {

std::mutex keysMutex;
std::map<std::string, SecureBytes>& keys() {
    static std::map<std::string, SecureBytes> table;
    return table;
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
    const int rc = sqlite3_key(db, found->second.data(), static_cast<int>(found->second.size()));
    if (rc != SQLITE_OK) {
        VLOG_ERROR("Keying the SIP stack's database %s failed: %d:%s", file, rc, sqlite3_errstr(rc));
        *errorMessage = sqlite3_mprintf("keying failed");
    }
    return rc;
}

} // namespace

void LinphoneDatabaseKeys::installHook() {
    static const int rc = sqlite3_auto_extension(reinterpret_cast<void (*)()>(keyConnection));
    if (rc != SQLITE_OK) {
        VLOG_ERROR("sqlite3_auto_extension failed: %d", rc);
    }
}

void LinphoneDatabaseKeys::add(const std::string& path, const SecureBytes& key) {
    if (path.empty()) {
        return;
    }
    installHook();
    std::lock_guard lock(keysMutex);
    keys()[normalise(path)] = key;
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
    // The hook keys the connection.
    sqlite3* db = nullptr;
    bool opens =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return opens;
}

} // namespace vantorel
