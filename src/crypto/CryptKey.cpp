/*
 * Makes and combines key bytes: random generation, the XOR of two shares, a printable SHA-512
 * fingerprint and HKDF derivation. The functions keep no state between calls. Failures are
 * reported as an empty result, so callers must check for one before using a key.
 */
#include "crypto/CryptKey.h"

#include "crypto/CtrDrbg.h"
#include "crypto/MbedtlsCppFunctions.h"
#include "misc/log.h"
#include "misc/util.h"

#include <array>
#include <mbedtls/hkdf.h>
#include <mbedtls/sha512.h>

namespace vantorel {
namespace {

constexpr std::size_t kFingerprintLength = 40;
constexpr std::size_t kHkdfMinimumLength = 16;
constexpr std::size_t kHkdfMaximumLength = 512;
constexpr std::size_t kHkdfUsualLength = 32;

} // namespace

SecureBytes generateSymmetricKey(std::size_t count) {
    // The text is mixed into the seed as personalisation; it does not replace the entropy.
    CtrDrbg generator("Symmetric key generation");
    if (!generator.isInitialized()) {
        return {};
    }
    return generator.getRandomBytes(count);
}

SecureBytes xorKeyShares(const SecureBytes& first, const SecureBytes& second, int method) {
    // Equal lengths keep the loop below inside second, as only key.size() bounds it.
    if (first.size() != second.size() || (method != 0 && method != 1)) {
        return {};
    }
    // The order of the shares does not matter: 0x5A and 0x0F give 0x55 either way.
    SecureBytes key(first);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] ^= second[i];
    }
    return key;
}

std::string dbKeySchemePrefix() {
    return "vox640:";
}

std::string getDbKeyFingerprint(const SecureBytes& key, const std::string& label) {
    SecureBytes input(label.begin(), label.end());
    input.insert(input.end(), key.begin(), key.end());
    std::array<unsigned char, 64> digest{};
    // The last argument 0 selects SHA-512; 1 would select SHA-384.
    if (mbedtls_sha512_ret(input.data(), input.size(), digest.data(), 0) != 0) {
        VLOG_ERROR("getDbKeyFingerprint() fails to calculate SHA512 !");
        return {};
    }
    const SecureString hex = util::toHex(digest.data(), digest.size(), true);
    // The 64-byte digest makes 128 digits; the 40 kept cover its first 20 bytes.
    return std::string(hex.data(), kFingerprintLength);
}

SecureBytes hkdf_sha512(const SecureBytes& inputKeyMaterial, const SecureBytes& salt, const std::string& info,
                        std::size_t length) {
    // The upper bound lies well below the most that HKDF with SHA-512 can give, 255 * 64 = 16320
    // bytes.
    if (length < kHkdfMinimumLength || length > kHkdfMaximumLength) {
        VLOG_ERROR("hkdf_sha512 sanity check: symmetricKeySizeInBytes <16 and >512");
        return {};
    }
    if (length != kHkdfUsualLength) {
        VLOG_WARNING(
            "hkdf_sha512 sanity check: symmetricKeySizeInBytes is %zu and not 32! hkdf_sha512 continues!",
            length);
    }
    SecureBytes output(length);
    // Extracts and expands in one call; a different info gives a different key from the same
    // material and salt.
    const int result = mbedtls_hkdf(mbedtls_md_info_from_type(MBEDTLS_MD_SHA512), salt.data(), salt.size(),
                                    inputKeyMaterial.data(), inputKeyMaterial.size(),
                                    reinterpret_cast<const unsigned char*>(info.data()), info.size(),
                                    output.data(), output.size());
    if (result != 0) {
        VLOG_ERROR("hkdf_sha512 failed: %s\n", mbedtlsErrorText(result).c_str());
        return {};
    }
    return output;
}

} // namespace vantorel
