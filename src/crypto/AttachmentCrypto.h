#pragma once

// The cipher of an attachment's stored files, and the parameters it shares with the
// attachment.

#include "communication-sdk/SecureString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantorel {

// An attachment's cipher parameters; persisted with the attachment, always shared.
struct _AttachmentCryptoParams {
    int32_t algo = 0;        // 2 is the only scheme there is (AttachmentCryptoQX640)
    SecureBytes iv;          // 12 random bytes
    SecureBytes auth;        // tag of the content stream; empty until one is finished
    SecureBytes thekey;      // 80 random bytes
    SecureBytes previewIv;   // 12 random bytes, drawn anew for every preview
    SecureBytes previewAuth; // tag of the preview stream; empty until one is finished
};

// The two streams of one attachment: its content file and its preview image. They run
// under the same key but never under the same IV, and each keeps a tag of its own.
enum class AttachmentStream { Content, Preview };

// One pass over one stream: pieces in order, then one finish call; then the object goes.
class AttachmentCrypto {
public:
    explicit AttachmentCrypto(std::shared_ptr<_AttachmentCryptoParams> params = nullptr)
        : params_(std::move(params)) {}
    virtual ~AttachmentCrypto() = default;
    AttachmentCrypto(const AttachmentCrypto&) = delete;
    AttachmentCrypto& operator=(const AttachmentCrypto&) = delete;

    // The largest piece handed over at once.
    virtual uint64_t chunkSize() const = 0;
    virtual uint8_t tagSize() const = 0;
    // Each gives as many bytes as it is given, in a new buffer; empty when the step failed.
    SecureBytes encryptChunk(const SecureBytes& input);
    SecureBytes decryptChunk(const SecureBytes& input);
    // The same steps into the caller's buffer, resized to the input's size: a pass that keeps
    // one buffer for all its pieces allocates, fills and wipes it once, not once a piece.
    // False (logged) when the step failed: the buffer then holds nothing usable.
    virtual bool encryptChunk(const SecureBytes& input, SecureBytes& output) = 0;
    virtual bool finishEncryption() { return true; }
    virtual bool decryptChunk(const SecureBytes& input, SecureBytes& output) = 0;
    virtual bool finishDecryption() { return true; }
    // The same steps over bytes where they lie, the output written over the input, for passes
    // that stream a file through one buffer. False (logged) when the step failed: the bytes
    // then hold nothing usable and are not to be handed on.
    virtual bool encryptInPlace(unsigned char* bytes, std::size_t size) = 0;
    virtual bool decryptInPlace(unsigned char* bytes, std::size_t size) = 0;

    std::shared_ptr<_AttachmentCryptoParams> getParams() const { return params_; }
    // Replaces the parameters with a new record of these values (no preview IV or tag).
    void setParams(int32_t algo, SecureBytes iv, SecureBytes auth, SecureBytes thekey);

protected:
    std::shared_ptr<_AttachmentCryptoParams> params_;
};

} // namespace vantorel
