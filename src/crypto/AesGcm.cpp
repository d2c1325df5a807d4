/*
 * Encrypts or decrypts a whole message in one call and computes its authentication tag. Each
 * public call first loads the key through setKey, then runs crypt, which does start, update and
 * finish on the member context gcm_. Decryption computes the tag afresh and hands out plaintext
 * only if it equals the expected one. As gcm_ is reused, calls on one object must not overlap.
 */
#include "crypto/AesGcm.h"

#include "crypto/GcmCipherKey.h"
#include "misc/log.h"

#include <openssl/crypto.h>

namespace vantorel {
namespace {

constexpr std::size_t kTagSize = 16;

} // namespace

SecureBytes AesGcm::encrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key,
                            SecureBytes& tag) {
    if (!setKey(key)) {
        return {};
    }
    return crypt(MBEDTLS_GCM_ENCRYPT, data, iv, tag);
}

SecureBytes AesGcm::encrypt(const SecureString& data, SecureBytes iv, const SecureBytes& key,
                            SecureBytes& tag) {
    return encrypt(data.toBytes(), std::move(iv), key, tag);
}

SecureBytes AesGcm::decrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key,
                            const SecureBytes& expectedTag) {
    if (!setKey(key)) {
        return {};
    }
    SecureBytes tag;
    SecureBytes output = crypt(MBEDTLS_GCM_DECRYPT, data, iv, tag);
    // Constant time, so that the time taken tells nothing about how much of a tag was right.
    if (tag.size() != expectedTag.size() || CRYPTO_memcmp(tag.data(), expectedTag.data(), tag.size()) != 0) {
        output.clear();
        VLOG_ERROR("Authentication tag was not correct");
    }
    return output;
}

bool AesGcm::setKey(const SecureBytes& key) {
    const SecureBytes cipherKey = deriveGcmCipherKey(key);
    // The library takes the key length in bits, hence the factor 8; an empty derived key is
    // refused before it gets there.
    if (cipherKey.empty() || mbedtls_gcm_setkey(gcm_.get(), MBEDTLS_CIPHER_ID_AES, cipherKey.data(),
                                                static_cast<unsigned>(cipherKey.size() * 8)) != 0) {
        VLOG_ERROR("mbedtls_gcm_setkey failed");
        return false;
    }
    return true;
}

SecureBytes AesGcm::crypt(int mode, const SecureBytes& data, const SecureBytes& iv, SecureBytes& tag) {
    SecureBytes output(data.size());
    tag.resize(kTagSize);
    // All data goes through a single update, so its length need not be a multiple of the 16-byte
    // block.
    int result = mbedtls_gcm_starts(gcm_.get(), mode, iv.data(), iv.size(), nullptr, 0);
    if (result != 0) {
        VLOG_ERROR("mbedtls_gcm_starts failed");
    } else if ((result = mbedtls_gcm_update(gcm_.get(), data.size(), data.data(), output.data())) != 0) {
        VLOG_ERROR("mbedtls_gcm_update failed");
    } else if ((result = mbedtls_gcm_finish(gcm_.get(), tag.data(), tag.size())) != 0) {
        VLOG_ERROR("mbedtls_gcm_finish failed");
    }
    if (result != 0) {
        VLOG_ERROR("Return value %d, mode: %d", result, mode);
        // The output may be partly written when a later step fails, so neither it nor the tag is
        // handed out.
        output.clear();
        tag.clear();
    }
    return output;
}

} // namespace vantorel
