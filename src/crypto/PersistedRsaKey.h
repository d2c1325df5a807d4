#pragma once

#include "communication-sdk/SecureString.h"
#include "crypto/KeyHandling.h"

#include <mbedtls/pk.h>

namespace vantorel {

// The RSA key that wraps the secure storage's data keys (PKCS #1 v1.5), held as its PEM
// text. Every operation parses the key and seeds a generator of its own, so that no key
// context outlives its operation and threads may share the object. Failures give an empty
// result and an error line.
class PersistedRsaKey {
public:
    static constexpr unsigned kBits = kDeviceRsaKeyBits;

    // The PEM text of a new device RSA key; empty on failure.
    static SecureString generate();

    PersistedRsaKey() = default;
    explicit PersistedRsaKey(SecureString pem) : pem_(std::move(pem)) {}

    bool empty() const { return pem_.empty(); }
    // Whether the text is an RSA private key.
    bool isUsable() const;
    SecureBytes encrypt(const SecureBytes& data) const;
    SecureBytes decrypt(const SecureBytes& data) const;

private:
    // mbedtls_pk_encrypt or mbedtls_pk_decrypt.
    using Operation = int (*)(mbedtls_pk_context*, const unsigned char*, std::size_t, unsigned char*,
                              std::size_t*, std::size_t, int (*)(void*, unsigned char*, std::size_t), void*);
    SecureBytes apply(Operation operation, const char* name, const char* personalisation,
                      const SecureBytes& data) const;

    SecureString pem_;
};

} // namespace vantorel
