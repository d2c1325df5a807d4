// The main of the SDK's test programs: GoogleTest and GoogleMock as their own main runs them,
// with the keyed SQLite's key derivation made cheap for the whole process.
//
// The databases' keys are random bytes, not passwords, so the derivation's hundreds of
// thousands of rounds guard nothing that a test looks at; under AddressSanitizer, though,
// OpenSSL allocates on every round and each keyed open costs about half a second of
// processor time. Every connection of a test process (the engine's, the SIP stack's,
// attached images) derives with the same count, so files stay readable to each other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kQuickDerivation = "PRAGMA cipher_default_kdf_iter = 64;";

void useQuickKeyDerivation() {
    sqlite3* connection = nullptr;
    const bool done = sqlite3_open(":memory:", &connection) == SQLITE_OK &&
                      sqlite3_exec(connection, kQuickDerivation, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    if (!done) {
        std::fprintf(stderr, "The keyed SQLite refused \"%s\"\n", kQuickDerivation);
        std::exit(EXIT_FAILURE);
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    useQuickKeyDerivation();
    return RUN_ALL_TESTS();
}
