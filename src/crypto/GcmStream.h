#pragma once

// One running AES-256-GCM stream, without additional data and with a 16-byte tag, fed in
// pieces of any size: the output does not depend on how the stream is cut. Runs on
// OpenSSL, whose GCM is several times faster than the mbedTLS build's.

#include "communication-sdk/SecureString.h"

#include <cstddef>
#include <memory>
#include <openssl/evp.h>
#include <string>

namespace vantorel {

class GcmStream {
public:
    enum class Direction { Encrypt, Decrypt };

    static constexpr std::size_t kTagSize = 16;

    GcmStream() = default;
    GcmStream(const GcmStream&) = delete;
    GcmStream& operator=(const GcmStream&) = delete;

    // key: 32 bytes; iv: not empty. False when the stream cannot start.
    bool start(Direction direction, const SecureBytes& key, const SecureBytes& iv);
    bool started() const { return context_ != nullptr; }
    Direction direction() const { return direction_; }

    // Writes length bytes to output, which may be input itself.
    bool update(const unsigned char* input, std::size_t length, unsigned char* output);
    // Ends an encrypting stream and gives its tag.
    bool finish(SecureBytes& tag);
    // Ends a decrypting stream; true when its tag equals expected (16 bytes).
    bool verify(const SecureBytes& expected);

    // The text of the last OpenSSL error of this thread, taken off its queue.
    static std::string errorText();

private:
    bool finalise();

    struct ContextDeleter {
        void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
    };

    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context_;
    Direction direction_ = Direction::Encrypt;
};

} // namespace vantorel
