#pragma once

// AES in CFB128 mode: the ciphertext is as long as the plaintext, and nothing checks its
// integrity. Failures give an empty result.

#include "communication-sdk/SecureString.h"
#include "crypto/MbedtlsCppFunctions.h"

namespace vantorel {

class AesCfb {
public:
    AesCfb() = default;
    AesCfb(const AesCfb&) = delete;
    AesCfb& operator=(const AesCfb&) = delete;

    // The key (16, 24 or 32 bytes) is set anew by every call; only the IV's first 16 bytes
    // take part, and the caller's IV is not changed.
    SecureBytes encrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key);
    SecureBytes encrypt(const SecureString& data, SecureBytes iv, const SecureBytes& key);
    SecureBytes decrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key);

private:
    SecureBytes crypt(int mode, const SecureBytes& data, SecureBytes& iv, const SecureBytes& key);
    // mode: MBEDTLS_AES_ENCRYPT or MBEDTLS_AES_DECRYPT; advances iv.
    SecureBytes genericAesCfb(int mode, const SecureBytes& data, SecureBytes& iv);

    AesContext aes_;
};

} // namespace vantorel
