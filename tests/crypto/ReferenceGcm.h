/*
 * Gives tests an expected ciphertext and tag; an 80-byte key is first reduced to its AES-256 key
 * by deriveGcmCipherKey and then takes the same path.
 */
#pragma once

// AES-256-GCM computed straight with OpenSSL in one call, to hold the SDK's ciphers against.

#include "communication-sdk/SecureString.h"
#include "crypto/GcmCipherKey.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace vantorel::test {

struct Sealed {
    SecureBytes ciphertext;
    SecureBytes tag;
};

inline Sealed referenceGcm(const SecureBytes& aes256Key, const SecureBytes& iv,
                           const SecureBytes& plaintext) {
    Sealed sealed{SecureBytes(plaintext.size()), SecureBytes(16)};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    // GCM pads nothing, so the final call puts no bytes here. It must still run, because the tag
    // can be fetched only after it.
    unsigned char unused[16];
    // The cipher is chosen first without key or IV: the IV length has to be set before the IV is
    // handed over, or OpenSSL would read its default 12 bytes.
    EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(context, nullptr, nullptr, aes256Key.data(), iv.data()), 1);
    EXPECT_EQ(EVP_EncryptUpdate(context, sealed.ciphertext.data(), &written, plaintext.data(),
                                static_cast<int>(plaintext.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context, unused, &written), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, sealed.tag.data()), 1);
    EVP_CIPHER_CTX_free(context);
    return sealed;
}

// The same under the AES-256 key that stands for an 80-byte key.
inline Sealed referenceGcmOf80ByteKey(const SecureBytes& key, const SecureBytes& iv,
                                      const SecureBytes& plaintext) {
    return referenceGcm(deriveGcmCipherKey(key), iv, plaintext);
}

} // namespace vantorel::test
