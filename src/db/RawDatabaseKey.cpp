#include "db/RawDatabaseKey.h"

#include "crypto/CryptKey.h"
#include "db/DatabaseError.h"
#include "misc/log.h"
#include "misc/util.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <unistd.h>

namespace vantorel {

namespace {

constexpr std::size_t kRawDatabaseKeyLength = 32;
constexpr const char* kRawDatabaseKeyLabel = "sdk-databases";
// Beside the file: the copy under the raw key before it is renamed over the file.
constexpr const char* kRawKeyCopySuffix = ".rawkey";

// A bare connection for the move, keyed by hand: the SDK's connection would reopen the file
// on its own and run the creation script on a missing one.
class RawKeyMoveConnection {
public:
    // Only ever opened on a file that is there; the creation flag lets the attach create the copy.
    RawKeyMoveConnection(const std::string& path, std::span<const unsigned char> key) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
        }
        reads =
            db != nullptr && sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~RawKeyMoveConnection() { close(); }
    RawKeyMoveConnection(const RawKeyMoveConnection&) = delete;
    RawKeyMoveConnection& operator=(const RawKeyMoveConnection&) = delete;

    bool opensWithKey() const { return reads; }

    void close() {
        sqlite3_close(db);
        db = nullptr;
    }

    void exec(const std::string& sql, const char* step) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string text = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        if (rc != SQLITE_OK) {
            VLOG_ERROR("Moving the database to its raw key failed at %s: %s", step, text.c_str());
            throw DatabaseError("Error moving the database to its raw key", rc);
        }
    }

    // The first column of the statement's first row, as text.
    std::string firstText(const std::string& sql, const char* step) {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK) {
            VLOG_ERROR("Moving the database to its raw key failed at %s: %s", step, sqlite3_errstr(rc));
            throw DatabaseError("Error moving the database to its raw key", rc);
        }
        return value;
    }

    // Attaches the file under the raw key as "rawkeyed"; path and key are bound, never
    // written into the SQL text.
    void attachKeyed(const std::string& path, const SecureBytes& key) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS rawkeyed KEY ?", -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text64(statement, 1, path.data(), path.size(), SQLITE_STATIC, SQLITE_UTF8);
            sqlite3_bind_blob64(statement, 2, key.data(), key.size(), SQLITE_STATIC);
            rc = sqlite3_step(statement);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK) {
            VLOG_ERROR("Moving the database to its raw key failed at the attach: %s", sqlite3_errstr(rc));
            throw DatabaseError("Error moving the database to its raw key", rc);
        }
    }

private:
    sqlite3* db = nullptr;
    bool reads = false;
};

void removeRawKeyCopy(const std::string& copy) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::remove(copy + suffix, ignored);
    }
}

// Durable before the rename: otherwise the rename could reach the disk before the content.
void syncPath(const std::string& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    const int error = errno;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!synced) {
        VLOG_ERROR("Moving the database to its raw key: syncing %s failed: %s", path.c_str(),
                   std::strerror(error));
        throw DatabaseError("Error moving the database to its raw key", SQLITE_IOERR_FSYNC);
    }
}

// "x'" and 64 hexadecimal digits and "'".
bool isRawForm(std::span<const unsigned char> key) {
    constexpr std::size_t length = 2 + 2 * kRawDatabaseKeyLength + 1;
    if (key.size() != length || key[0] != 'x' || key[1] != '\'' || key[length - 1] != '\'') {
        return false;
    }
    return std::all_of(key.begin() + 2, key.end() - 1, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace

SecureBytes RawDatabaseKey::of(std::span<const unsigned char> key) {
    if (key.empty() || isRawForm(key)) {
        return SecureBytes(key.begin(), key.end());
    }
    return derive(SecureBytes(key.begin(), key.end()), kRawDatabaseKeyLabel);
}

SecureBytes RawDatabaseKey::derive(const SecureBytes& key, const char* label) {
    const SecureBytes derived = hkdf_sha512(key, {}, label, kRawDatabaseKeyLength);
    if (derived.size() != kRawDatabaseKeyLength) {
        return {};
    }
    const SecureString hex = util::toHex(derived.data(), derived.size(), false);
    SecureBytes raw{'x', '\''};
    raw.insert(raw.end(), hex.begin(), hex.end());
    raw.push_back('\'');
    return raw;
}

SecureBytes RawDatabaseKey::adopt(const std::string& path, std::span<const unsigned char> key) {
    SecureBytes rawKey = of(key);
    if (rawKey.empty()) {
        if (!key.empty()) {
            VLOG_ERROR("No raw key could be derived; the database keeps its passphrase");
        }
        return SecureBytes(key.begin(), key.end());
    }
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        return rawKey;
    }
    // A copy left by a move that was cut short: the file itself still has its passphrase.
    removeRawKeyCopy(path + kRawKeyCopySuffix);
    if (RawKeyMoveConnection(path, rawKey).opensWithKey()) {
        return rawKey;
    }
    moveToRawKey(path, key, rawKey);
    return rawKey;
}

void RawDatabaseKey::moveToRawKey(const std::string& path, std::span<const unsigned char> passphrase,
                                  const SecureBytes& rawKey) {
    RawKeyMoveConnection old(path, passphrase);
    if (!old.opensWithKey()) {
        // Another key: opening it fails as it did before.
        return;
    }
    const std::string copy = path + kRawKeyCopySuffix;
    const std::string version = old.firstText("PRAGMA user_version", "the version");
    old.attachKeyed(copy, rawKey);
    old.exec("SELECT sqlcipher_export('rawkeyed')", "the copy");
    // The export copies the schema and the rows, not the header's version.
    old.exec("PRAGMA rawkeyed.user_version=" + std::to_string(std::stoll(version)), "the version");
    old.exec("DETACH DATABASE rawkeyed", "the detach");
    // The last connection's close moves the write-ahead log into the file and removes it; a log
    // left beside the renamed copy would be replayed into it. The file itself is never written
    // otherwise, so a kill leaves it as it was.
    old.close();
    syncPath(copy, O_RDONLY);
    std::error_code error;
    for (const char* companion : {"-wal", "-journal"}) {
        if (std::filesystem::exists(path + companion, error)) {
            removeRawKeyCopy(copy);
            VLOG_ERROR("Moving the database to its raw key: a %s file stays beside it (the file is in use)",
                       companion);
            throw DatabaseError("Error moving the database to its raw key", SQLITE_BUSY);
        }
    }
    std::filesystem::remove(path + "-shm", error);
    if (std::rename(copy.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        removeRawKeyCopy(copy);
        VLOG_ERROR("Moving the database to its raw key: the rename failed: %s", std::strerror(renameError));
        throw DatabaseError("Error moving the database to its raw key", SQLITE_IOERR);
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    syncPath(folder.empty() ? std::string(".") : folder.string(), O_RDONLY | O_DIRECTORY);
    VLOG(1, "The database %s now has a raw key", path.c_str());
}

} // namespace vantorel
