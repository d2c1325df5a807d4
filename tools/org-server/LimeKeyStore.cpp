/*
 * Keeps registered devices in one SQLite table and their one-time keys in another, and hands those
 * keys out one at a time. Public methods take the mutex, find the device's row, then run their own
 * statements under the same lock. find(), storeOneTimeKeys() and execute() leave the locking to
 * their caller, since the mutex is not recursive. Refusals come back as an Outcome or an empty
 * optional; errors seen by step() or execute() are thrown.
 */
#include "LimeKeyStore.h"

#include <sqlcipher/sqlite3.h>
#include <stdexcept>

namespace orgserver {

// One prepared statement, finalised when it goes.
class LimeKeyStore::Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("Key store statement failed: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Strings are bound as blobs, the device name too. SQLite keeps a blob as a blob even in a
    // TEXT column and finds it unequal to text, so a query for a device must bind it through this
    // overload. SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the
    // call.
    Statement& bind(int index, const std::string& blob) {
        sqlite3_bind_blob(statement_, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            throw std::runtime_error(std::string("Key store step failed: ") +
                                     sqlite3_errmsg(sqlite3_db_handle(statement_)));
        }
        return result == SQLITE_ROW;
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    std::string blob(int column) {
        // SQLite gives a null pointer for a zero-length blob as well as for NULL; both become an
        // empty string, as a std::string cannot be built from null.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return data != nullptr
                   ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

LimeKeyStore::LimeKeyStore(const std::string& path, std::size_t maxOneTimeKeys)
    : maxOneTimeKeys_(maxOneTimeKeys) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that has to be closed. The message belongs
        // to that handle, so it is copied first.
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("Cannot open the key store " + path + ": " + reason);
    }
    // Foreign keys are a setting of the connection, not of the file, so they are switched on at
    // each opening; without that the ON DELETE CASCADE in opks would do nothing.
    execute("PRAGMA foreign_keys = ON;"
            "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, device TEXT NOT NULL UNIQUE,"
            " curve INTEGER NOT NULL, ik BLOB NOT NULL, spk BLOB NOT NULL, spk_sig BLOB NOT NULL,"
            " spk_id INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS opks (user INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
            " opk_id INTEGER NOT NULL, opk BLOB NOT NULL, PRIMARY KEY (user, opk_id));");
}

LimeKeyStore::~LimeKeyStore() {
    sqlite3_close(db_);
}

void LimeKeyStore::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string reason = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("Key store statement failed: " + reason);
    }
}

std::optional<std::pair<std::int64_t, std::uint8_t>> LimeKeyStore::find(const std::string& device) {
    Statement select(db_, "SELECT id, curve FROM users WHERE device = ?;");
    select.bind(1, device);
    if (!select.step()) {
        return std::nullopt;
    }
    return std::make_pair(select.integer(0), static_cast<std::uint8_t>(select.integer(1)));
}

LimeKeyStore::Outcome LimeKeyStore::storeOneTimeKeys(std::int64_t user,
                                                     const std::vector<X3dhRequest::OneTimeKey>& keys) {
    Statement count(db_, "SELECT COUNT(*) FROM opks WHERE user = ?;");
    count.bind(1, user).step();
    // The check comes before the first insert, so a batch is refused whole: with a limit of 100
    // and 95 held, 5 more are stored and 6 are not. An id the user already has still counts as one
    // more, although its row is only replaced.
    if (static_cast<std::size_t>(count.integer(0)) + keys.size() > maxOneTimeKeys_) {
        return Outcome::LimitReached;
    }
    for (const X3dhRequest::OneTimeKey& key : keys) {
        Statement insert(db_, "INSERT OR REPLACE INTO opks (user, opk_id, opk) VALUES (?, ?, ?);");
        insert.bind(1, user).bind(2, static_cast<std::int64_t>(key.id)).bind(3, key.key).step();
    }
    return Outcome::Done;
}

LimeKeyStore::Outcome LimeKeyStore::addUser(const std::string& device, const X3dhRequest& registration) {
    const std::lock_guard lock(mutex_);
    if (find(device)) {
        return Outcome::UserExists;
    }
    // The user row and its keys go in together: too many keys give LimitReached and take the new
    // user back out, so the device can register again.
    execute("BEGIN;");
    try {
        Statement insert(
            db_, "INSERT INTO users (device, curve, ik, spk, spk_sig, spk_id) VALUES (?, ?, ?, ?, ?, ?);");
        insert.bind(1, device)
            .bind(2, static_cast<std::int64_t>(registration.curve))
            .bind(3, registration.identityKey)
            .bind(4, registration.signedPreKey)
            .bind(5, registration.signature)
            .bind(6, static_cast<std::int64_t>(registration.signedPreKeyId))
            .step();
        // The row id is that of the connection's latest insert, so it is read before
        // storeOneTimeKeys() inserts rows of its own.
        const Outcome stored = storeOneTimeKeys(sqlite3_last_insert_rowid(db_), registration.oneTimeKeys);
        execute(stored == Outcome::Done ? "COMMIT;" : "ROLLBACK;");
        return stored;
    } catch (const std::runtime_error&) {
        // A transaction left open would make the BEGIN of the next registration fail.
        execute("ROLLBACK;");
        throw;
    }
}

LimeKeyStore::Outcome LimeKeyStore::deleteUser(const std::string& device) {
    const std::lock_guard lock(mutex_);
    const auto user = find(device);
    if (!user) {
        return Outcome::UserNotFound;
    }
    Statement remove(db_, "DELETE FROM users WHERE id = ?;");
    // The cascade removes the device's one-time keys as well. SQLite may give the freed id to the
    // next user, who would otherwise inherit them.
    remove.bind(1, user->first).step();
    return Outcome::Done;
}

LimeKeyStore::Outcome LimeKeyStore::setSignedPreKey(const std::string& device, const X3dhRequest& post) {
    const std::lock_guard lock(mutex_);
    const auto user = find(device);
    if (!user) {
        return Outcome::UserNotFound;
    }
    if (user->second != post.curve) {
        return Outcome::WrongCurve;
    }
    Statement update(db_, "UPDATE users SET spk = ?, spk_sig = ?, spk_id = ? WHERE id = ?;");
    update.bind(1, post.signedPreKey)
        .bind(2, post.signature)
        .bind(3, static_cast<std::int64_t>(post.signedPreKeyId))
        .bind(4, user->first)
        .step();
    return Outcome::Done;
}

LimeKeyStore::Outcome LimeKeyStore::addOneTimeKeys(const std::string& device, const X3dhRequest& post) {
    const std::lock_guard lock(mutex_);
    const auto user = find(device);
    if (!user) {
        return Outcome::UserNotFound;
    }
    if (user->second != post.curve) {
        return Outcome::WrongCurve;
    }
    return storeOneTimeKeys(user->first, post.oneTimeKeys);
}

std::optional<LimeKeyStore::Bundle> LimeKeyStore::takeBundle(const std::string& device, std::uint8_t curve) {
    const std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT id, ik, spk, spk_sig, spk_id FROM users WHERE device = ? AND curve = ?;");
    select.bind(1, device).bind(2, static_cast<std::int64_t>(curve));
    if (!select.step()) {
        return std::nullopt;
    }
    const std::int64_t user = select.integer(0);
    Bundle bundle{select.blob(1), select.blob(2), select.blob(3),
                  static_cast<std::uint32_t>(select.integer(4)), std::nullopt};
    // The lowest id goes first: of the keys 3, 7 and 12 the first call takes 3, and after 12 a
    // bundle comes without a one-time key. The row is deleted under the same lock and before the
    // bundle is returned, so a delete that throws hands out nothing.
    Statement key(db_, "SELECT opk_id, opk FROM opks WHERE user = ? ORDER BY opk_id LIMIT 1;");
    key.bind(1, user);
    if (key.step()) {
        bundle.oneTimeKey = X3dhRequest::OneTimeKey{key.blob(1), static_cast<std::uint32_t>(key.integer(0))};
        Statement remove(db_, "DELETE FROM opks WHERE user = ? AND opk_id = ?;");
        remove.bind(1, user).bind(2, static_cast<std::int64_t>(bundle.oneTimeKey->id)).step();
    }
    return bundle;
}

LimeKeyStore::Outcome LimeKeyStore::oneTimeKeyIds(const std::string& device, std::uint8_t curve,
                                                  std::vector<std::uint32_t>& ids) {
    const std::lock_guard lock(mutex_);
    const auto user = find(device);
    if (!user) {
        return Outcome::UserNotFound;
    }
    if (user->second != curve) {
        return Outcome::WrongCurve;
    }
    Statement select(db_, "SELECT opk_id FROM opks WHERE user = ? ORDER BY opk_id;");
    select.bind(1, user->first);
    while (select.step()) {
        // Ids are appended; what the caller's vector already held stays in front of them.
        ids.push_back(static_cast<std::uint32_t>(select.integer(0)));
    }
    return Outcome::Done;
}

std::vector<std::string> LimeKeyStore::devices() {
    const std::lock_guard lock(mutex_);
    // A new row id is one above the highest in the table, so devices come in order of
    // registration.
    Statement select(db_, "SELECT device FROM users ORDER BY id;");
    std::vector<std::string> result;
    while (select.step()) {
        result.push_back(select.blob(0));
    }
    return result;
}

std::size_t LimeKeyStore::oneTimeKeyCount(const std::string& device) {
    const std::lock_guard lock(mutex_);
    Statement count(db_,
                    "SELECT COUNT(*) FROM opks JOIN users ON users.id = opks.user WHERE users.device = ?;");
    count.bind(1, device).step();
    return static_cast<std::size_t>(count.integer(0));
}

} // namespace orgserver
