#pragma once

// One-shot GCM over the block cipher of GcmCipherKey.h: 80-byte keys, a 16-byte tag, no
// additional data. Failures give an empty result.

#include "communication-sdk/SecureString.h"
#include "crypto/MbedtlsCppFunctions.h"

namespace vantorel {

class AesGcm {
public:
    AesGcm() = default;
    AesGcm(const AesGcm&) = delete;
    AesGcm& operator=(const AesGcm&) = delete;

    // The ciphertext; tag receives the 16-byte tag (emptied when encryption fails, untouched
    // when the key is refused).
    SecureBytes encrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key, SecureBytes& tag);
    SecureBytes encrypt(const SecureString& data, SecureBytes iv, const SecureBytes& key, SecureBytes& tag);
    // The plaintext; empty when the tag does not match expectedTag.
    SecureBytes decrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key,
                        const SecureBytes& expectedTag);

private:
    bool setKey(const SecureBytes& key);
    // mode: MBEDTLS_GCM_ENCRYPT or MBEDTLS_GCM_DECRYPT.
    SecureBytes crypt(int mode, const SecureBytes& data, const SecureBytes& iv, SecureBytes& tag);

    GcmContext gcm_;
};

} // namespace vantorel
