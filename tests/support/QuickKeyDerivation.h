#pragma once

// Makes the keyed SQLite's key derivation cheap for the whole process: for the test
// programs, and for the benchmarks' brief run under the sanitizers.
//
// The databases' keys are random bytes, not passwords, so the derivation's hundreds of
// thousands of rounds guard nothing that a test looks at; under AddressSanitizer, though,
// OpenSSL allocates on every round and each keyed open costs about half a second of
// processor time (several seconds where the SIP programs unwind every allocation the slow
// way). Every connection of the process (the engine's, the SIP stack's, attached images)
// derives with the same count, so files stay readable to each other.
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace vantorel::test {

inline void useQuickKeyDerivation() {
    static constexpr const char* kQuickDerivation = "PRAGMA cipher_default_kdf_iter = 64;";
    sqlite3* connection = nullptr;
    const bool done = sqlite3_open(":memory:", &connection) == SQLITE_OK &&
                      sqlite3_exec(connection, kQuickDerivation, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    if (!done) {
        std::fprintf(stderr, "The keyed SQLite refused \"%s\"\n", kQuickDerivation);
        std::exit(EXIT_FAILURE);
    }
}

} // namespace vantorel::test
