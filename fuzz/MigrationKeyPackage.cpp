// The database-key package of a device migration arrives from the server, made by whoever
// uploaded it: whatever its text, checking it gives a JSON object that passes only with the
// expected session, cipher id and modulus, and opening it gives a key only when the package
// passes and the key's fingerprint is the package's.
//
// Seeds: the text seeds of corpus/MigrationKeyPackage, and (written at start into
// TAVIMO_FUZZ_CORPUS) packages made for a fresh key's certificate: a sound one, one of
// another session, one with another fingerprint and one with a member of the wrong type.

#include "FuzzSupport.h"
#include "crypto/KeyHandling.h"
#include "crypto/X509Certificates.h"
#include "handlers/migration/MigrationFuncs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

using namespace vantorel;
using fuzz::require;

namespace {

constexpr const char* kSessionId = "s-1";

struct Device {
    SecureString privateKey = generateRsaPrivateKey();
    std::string certificate = createSelfSignedCertificate("new device", privateKey);
    std::string modulus = getModulusFromPrivateKey(privateKey);
};

const Device& device() {
    static const Device made;
    return made;
}

SecureBytes bytesOf(const std::string& text) {
    return SecureBytes(text.begin(), text.end());
}

void writeSeed(const std::string& folder, const std::string& name, const std::string& content) {
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
}

void writeSeeds(const std::string& folder) {
    const SecureBytes key = bytesOf("vox640:0123456789abcdef0123456789abcdef");
    const std::string fingerprint = migrationDbKeyFingerprint(key);
    const std::string sound = packageDbKey(device().certificate, key, fingerprint, kSessionId, "alice");
    writeSeed(folder, "sound", sound);
    writeSeed(folder, "other-session", packageDbKey(device().certificate, key, fingerprint, "s-2", "alice"));
    writeSeed(folder, "other-fingerprint",
              packageDbKey(device().certificate, key, migrationDbKeyFingerprint(bytesOf("vox640:x")), kSessionId,
                           "alice"));
    nlohmann::json wrongType = nlohmann::json::parse(sound);
    wrongType["pubkey_modulus"] = 7;
    writeSeed(folder, "wrong-type", wrongType.dump());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    if (const char* corpus = std::getenv("TAVIMO_FUZZ_CORPUS")) {
        writeSeeds(corpus);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string package(reinterpret_cast<const char*>(data), size);
    const nlohmann::json checked = validateDbKeyPackage(package, kSessionId, device().modulus);
    require(checked.is_object(), "the check gives an object");
    const bool passed = !checked.contains("error") || checked["error"].is_null();
    if (passed) {
        require(checked["session_id"] == kSessionId, "a passing package is for the session");
        require(checked["sqlite_cipherid"] == kMigrationCipherId, "a passing package names the cipher");
        require(checked["pubkey_modulus"] == device().modulus, "a passing package is for the device's key");
    }
    const SecureBytes key = extractDbKey(package, device().privateKey, kSessionId);
    if (!key.empty()) {
        require(passed, "a key comes only out of a passing package");
        require(checked["dbkey_fingerprint"] == migrationDbKeyFingerprint(key), "the key has the fingerprint");
    }
    return 0;
}
