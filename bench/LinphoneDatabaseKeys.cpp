// The cost of one connection to the SIP stack's key database, as its key library opens one
// for each of its operations (four per encrypted message): open, key, first read, close.
// Measured in the same run for a file keyed with the raw key the transport registers and
// for one keyed with the database key as passphrase (as older versions keyed it), which
// SQLCipher stretches at every open; the counters give both times and their ratio.

#include "BenchSupport.h"
#include "crypto/CryptKey.h"
#include "transports/linphone/LinphoneDatabaseKeys.h"

// sqlite3_key is declared only for builds with the keyed-database interface.
#define SQLITE_HAS_CODEC 1
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlcipher/sqlite3.h>
#include <string>

namespace {

using vantorel::LinphoneDatabaseKeys;
using vantorel::SecureBytes;

SecureBytes passphrase() {
    const std::string prefix = vantorel::dbKeySchemePrefix();
    SecureBytes key(prefix.begin(), prefix.end());
    key.insert(key.end(), 80, 0x5a);
    return key;
}

// Opens, keys (when a key is given; the registered file is keyed by the hook), reads and
// closes; the time in milliseconds, or a negative time when the file could not be read.
double openOnce(const std::string& path, const SecureBytes* key) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    bool read = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                (key == nullptr || sqlite3_key(db, key->data(), static_cast<int>(key->size())) == SQLITE_OK) &&
                sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return read ? elapsed : -1;
}

void makeFile(const std::string& path, const SecureBytes& key) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (!key.empty()) {
        sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    }
    sqlite3_exec(db, "CREATE TABLE lime_users (uid INTEGER PRIMARY KEY, user_id TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_OpenTheKeyDatabase(benchmark::State& state) {
    vantorel::bench::quietLog();
    vantorel::bench::TempFolder folder;
    const SecureBytes key = passphrase();
    const std::string older = folder.file("older-lime.db");
    const std::string registered = folder.file("lime.db");
    makeFile(older, key);
    LinphoneDatabaseKeys::add(registered, key);
    // The registered file is keyed by the hook from its creation on.
    makeFile(registered, {});
    double passphraseTotal = 0;
    double rawTotal = 0;
    for (auto _ : state) {
        const double withPassphrase = openOnce(older, &key);
        const double withRawKey = openOnce(registered, nullptr);
        if (withPassphrase < 0 || withRawKey < 0) {
            state.SkipWithError("a database could not be read");
            break;
        }
        passphraseTotal += withPassphrase;
        rawTotal += withRawKey;
    }
    LinphoneDatabaseKeys::remove(registered);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["passphrase_ms"] = passphraseTotal / runs;
    state.counters["raw_key_ms"] = rawTotal / runs;
    state.counters["passphrase_per_raw"] = rawTotal > 0 ? passphraseTotal / rawTotal : 0;
}
BENCHMARK(BM_OpenTheKeyDatabase)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(20));

} // namespace
