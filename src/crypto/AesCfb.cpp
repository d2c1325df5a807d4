/*
 * Encrypts or decrypts a whole buffer in one call with AES in CFB128 mode. The public methods take
 * the IV by value and pass that copy to crypt, which loads the key, and on to genericAesCfb, which
 * advances the copy as it works. No stream state carries over from one call to the next.
 */
#include "crypto/AesCfb.h"

#include "misc/log.h"

namespace vantorel {
namespace {

constexpr std::size_t kAesBlockSize = 16;

} // namespace

SecureBytes AesCfb::encrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key) {
    return crypt(MBEDTLS_AES_ENCRYPT, data, iv, key);
}

SecureBytes AesCfb::encrypt(const SecureString& data, SecureBytes iv, const SecureBytes& key) {
    return crypt(MBEDTLS_AES_ENCRYPT, data.toBytes(), iv, key);
}

SecureBytes AesCfb::decrypt(const SecureBytes& data, SecureBytes iv, const SecureBytes& key) {
    return crypt(MBEDTLS_AES_DECRYPT, data, iv, key);
}

SecureBytes AesCfb::crypt(int mode, const SecureBytes& data, SecureBytes& iv, const SecureBytes& key) {
    // CFB runs the block cipher forwards in both directions, so decryption uses the
    // encryption key schedule too.
    if (mbedtls_aes_setkey_enc(aes_.get(), key.data(), static_cast<unsigned>(key.size() * 8)) != 0) {
        return {};
    }
    return genericAesCfb(mode, data, iv);
}

SecureBytes AesCfb::genericAesCfb(int mode, const SecureBytes& data, SecureBytes& iv) {
    SecureBytes output(data.size());
    // Zero starts at a block boundary; the library keeps its position within the current block
    // here.
    std::size_t offset = 0;
    // Starts as a failure, so that a short IV ends in the same error branch as a failed cipher
    // call.
    int result = 1;
    if (iv.size() >= kAesBlockSize) {
        result = mbedtls_aes_crypt_cfb128(aes_.get(), mode, data.size(), &offset, iv.data(), data.data(),
                                          output.data());
    } else {
        VLOG_ERROR("Iv must be at least 16 bytes in size");
    }
    if (result != 0) {
        output.clear();
        VLOG_ERROR("%s ret:%d", "genericAesCfb", result);
    }
    return output;
}

} // namespace vantorel
