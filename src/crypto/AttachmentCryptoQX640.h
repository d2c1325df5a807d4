#pragma once

// The attachment cipher of algorithm 2: GCM over the block cipher of GcmCipherKey.h with
// the attachment's 80-byte key and 12-byte IV, no additional data, a 16-byte tag. The file
// holds only the ciphertext; key, IV and tags live in the parameters.
//
// The content stream runs under the stored IV; the preview stream under an IV of its own,
// drawn for each preview (previewIv), so that no two streams share a key and IV.

#include "crypto/AttachmentCrypto.h"
#include "crypto/GcmStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantorel {

class AttachmentCryptoQX640 : public AttachmentCrypto {
public:
    static constexpr int32_t kAlgorithm = 2;
    static constexpr uint64_t kChunkSize = 1024000;
    static constexpr uint8_t kTagSize = 16;
    static constexpr std::size_t kKeySize = 80;
    static constexpr std::size_t kIvSize = 12;

    // A new attachment: a random key (drawn first) and IV, no tags; the content stream.
    AttachmentCryptoQX640();
    // Works on the given record itself: the finish calls write the stream's tag into it.
    explicit AttachmentCryptoQX640(std::shared_ptr<_AttachmentCryptoParams> params,
                                   AttachmentStream stream = AttachmentStream::Content);

    uint64_t chunkSize() const override { return kChunkSize; }
    uint8_t tagSize() const override { return kTagSize; }

    using AttachmentCrypto::decryptChunk;
    using AttachmentCrypto::encryptChunk;

    // The first step fixes the direction for the object's life: a decryptChunk on an object
    // that began encrypting goes on encrypting. Pieces may have any size.
    bool encryptChunk(const SecureBytes& input, SecureBytes& output) override;
    // Stores the stream's tag; false (tag unchanged) when the stream was not written.
    bool finishEncryption() override;
    bool decryptChunk(const SecureBytes& input, SecureBytes& output) override;
    bool encryptInPlace(unsigned char* bytes, std::size_t size) override;
    bool decryptInPlace(unsigned char* bytes, std::size_t size) override;
    // True only when the stream's stored tag verifies. Plaintext handed out before a false
    // result must be thrown away by the caller.
    bool finishDecryption() override;

    // For the one pass that first reads a stream stored before its tag was kept: when the
    // stream has no stored tag, finishDecryption takes the computed one as its tag. Call it
    // before the first piece. Without it, a stream without a stored tag never verifies.
    void adoptMissingTag() { adoptMissingTag_ = true; }

private:
    void initialize(GcmStream::Direction direction);
    // output may be input itself.
    bool step(const unsigned char* input, std::size_t size, unsigned char* output);
    bool adoptTag(SecureBytes& stored);
    SecureBytes& storedTag() const;
    SecureBytes streamIv() const;

    AttachmentStream stream_ = AttachmentStream::Content;
    bool initialized_ = false;
    bool adoptMissingTag_ = false;
    GcmStream gcm_;
    // OpenSSL gives no tag when decrypting. To adopt a missing tag, an encrypting twin is fed
    // the plaintext: it writes the same ciphertext again and so computes the stream's tag.
    std::unique_ptr<GcmStream> tagTwin_;
    // The twin's output, which nobody reads: one buffer for the whole pass.
    std::vector<unsigned char> twinOutput_;
};

} // namespace vantorel
