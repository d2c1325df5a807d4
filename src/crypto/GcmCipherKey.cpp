/*
 * Derives the cipher's working key in one HKDF call, after turning away input keys of the wrong
 * length.
 */
#include "crypto/GcmCipherKey.h"

#include "crypto/CryptKey.h"

namespace vantorel {
namespace {

constexpr std::size_t kAes256KeySize = 32;

} // namespace

SecureBytes deriveGcmCipherKey(const SecureBytes& key) {
    if (key.size() != kGcmCipherKeySize) {
        return {};
    }
    return hkdf_sha512(key, SecureBytes(), kGcmCipherKeyInfo, kAes256KeySize);
}

} // namespace vantorel
