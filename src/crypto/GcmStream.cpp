/*
 * Drives one OpenSSL cipher context through a start, repeated updates and one closing call: finish
 * when encrypting, verify when decrypting. The context pointer doubles as the started flag, so the
 * other stream calls fail until a start has succeeded. Decrypted bytes leave update before the tag
 * is checked, so callers must treat them as unproven until verify returns true.
 */
#include "crypto/GcmStream.h"

#include <algorithm>
#include <climits>
#include <openssl/err.h>

namespace vantorel {
namespace {

constexpr std::size_t kKeySize = 32;

} // namespace

bool GcmStream::start(Direction direction, const SecureBytes& key, const SecureBytes& iv) {
    // The former stream goes first, so a failed start leaves none running.
    context_.reset();
    direction_ = direction;
    if (key.size() != kKeySize || iv.empty() || iv.size() > INT_MAX) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    const int encrypt = direction == Direction::Encrypt ? 1 : 0;
    if (context == nullptr ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) !=
            1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), iv.data(), encrypt) != 1) {
        return false;
    }
    context_ = std::move(context);
    return true;
}

bool GcmStream::update(const unsigned char* input, std::size_t length, unsigned char* output) {
    if (!started()) {
        return false;
    }
    // OpenSSL takes lengths as int, so 3,000,000,000 bytes go in as slices of 2,147,483,647 and
    // 852,516,353.
    while (length > 0) {
        const int slice = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
        int written = 0;
        if (EVP_CipherUpdate(context_.get(), output, &written, input, slice) != 1 || written != slice) {
            return false;
        }
        input += slice;
        output += slice;
        length -= static_cast<std::size_t>(slice);
    }
    return true;
}

bool GcmStream::finish(SecureBytes& tag) {
    if (!started() || direction_ != Direction::Encrypt) {
        return false;
    }
    SecureBytes computed(kTagSize);
    // The tag exists only after finalising; on failure the caller's tag stays untouched.
    if (!finalise() || EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                           computed.data()) != 1) {
        return false;
    }
    tag = std::move(computed);
    return true;
}

bool GcmStream::verify(const SecureBytes& expected) {
    // OpenSSL also accepts shorter tags and compares only their length: a shortened tag
    // must not pass.
    if (!started() || direction_ != Direction::Decrypt || expected.size() != kTagSize) {
        return false;
    }
    // The expected tag must be set before finalising, which does the comparison.
    SecureBytes tag(expected);
    return EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                               tag.data()) == 1 &&
           finalise();
}

bool GcmStream::finalise() {
    // GCM writes nothing here; the buffer is only somewhere to point at.
    unsigned char unused[kTagSize];
    int written = 0;
    return EVP_CipherFinal_ex(context_.get(), unused, &written) == 1;
}

std::string GcmStream::errorText() {
    // This takes the oldest queued code; the clear below drops the rest, so a later call does not
    // report them.
    const unsigned long code = ERR_get_error();
    if (code == 0) {
        return "no OpenSSL error";
    }
    char buffer[256] = {};
    ERR_error_string_n(code, buffer, sizeof(buffer));
    ERR_clear_error();
    return buffer;
}

} // namespace vantorel
