/*
 * Runs one GCM pass over an attachment's content or preview stream. The first step or finish call
 * makes initialize derive the cipher key from the shared parameters and start gcm_; step then
 * moves each piece, and a finish call stores or checks the tag in the same parameter record. When
 * a missing tag is to be adopted, a second, encrypting stream runs beside the decryption to
 * compute it.
 */
#include "crypto/AttachmentCryptoQX640.h"

#include "crypto/CryptKey.h"
#include "crypto/GcmCipherKey.h"
#include "crypto/MbedtlsCppFunctions.h"
#include "misc/log.h"

#include <openssl/crypto.h>

namespace vantorel {
namespace {

std::string failureText(const GcmStream& gcm) {
    return gcm.started() ? GcmStream::errorText() : "cipher stream not started";
}

} // namespace

AttachmentCryptoQX640::AttachmentCryptoQX640() {
    SecureBytes key = generateSymmetricKey(kKeySize);
    SecureBytes iv = generateSymmetricKey(kIvSize);
    setParams(kAlgorithm, std::move(iv), SecureBytes(), std::move(key));
}

AttachmentCryptoQX640::AttachmentCryptoQX640(std::shared_ptr<_AttachmentCryptoParams> params,
                                             AttachmentStream stream)
    : AttachmentCrypto(std::move(params)), stream_(stream) {}

bool AttachmentCryptoQX640::encryptChunk(const SecureBytes& input, SecureBytes& output) {
    initialize(GcmStream::Direction::Encrypt);
    output.resize(input.size());
    return step(input.data(), input.size(), output.data());
}

bool AttachmentCryptoQX640::decryptChunk(const SecureBytes& input, SecureBytes& output) {
    initialize(GcmStream::Direction::Decrypt);
    output.resize(input.size());
    return step(input.data(), input.size(), output.data());
}

bool AttachmentCryptoQX640::encryptInPlace(unsigned char* bytes, std::size_t size) {
    initialize(GcmStream::Direction::Encrypt);
    return step(bytes, size, bytes);
}

bool AttachmentCryptoQX640::decryptInPlace(unsigned char* bytes, std::size_t size) {
    initialize(GcmStream::Direction::Decrypt);
    return step(bytes, size, bytes);
}

bool AttachmentCryptoQX640::finishEncryption() {
    // Starts the cipher if no piece came before, so that an empty stream gets a tag too.
    initialize(GcmStream::Direction::Encrypt);
    SecureBytes tag;
    if (!gcm_.finish(tag)) {
        VLOG_ERROR("mbedtls_gcm_finish: %s", failureText(gcm_).c_str());
        return false;
    }
    storedTag() = std::move(tag);
    return true;
}

bool AttachmentCryptoQX640::finishDecryption() {
    initialize(GcmStream::Direction::Decrypt);
    // Must come before storedTag: with null params_ initialize leaves the stream unstarted, and
    // storedTag would dereference the null pointer.
    if (!gcm_.started()) {
        VLOG_ERROR("mbedtls_gcm_finish: %s", failureText(gcm_).c_str());
        return false;
    }
    SecureBytes& stored = storedTag();
    if (stored.empty()) {
        return adoptTag(stored);
    }
    // An object whose first step encrypted holds an encrypting stream; its tag is computed below
    // and compared in constant time instead.
    if (gcm_.direction() == GcmStream::Direction::Decrypt) {
        return gcm_.verify(stored);
    }
    SecureBytes computed;
    if (!gcm_.finish(computed)) {
        VLOG_ERROR("mbedtls_gcm_finish: %s", failureText(gcm_).c_str());
        return false;
    }
    return stored.size() == computed.size() &&
           CRYPTO_memcmp(stored.data(), computed.data(), stored.size()) == 0;
}

bool AttachmentCryptoQX640::adoptTag(SecureBytes& stored) {
    if (!adoptMissingTag_) {
        VLOG_ERROR("Attachment auth tag is missing: the stream cannot be verified");
        return false;
    }
    // An encrypting gcm_ gives the tag itself; a decrypting one needs the twin, which is null if
    // it failed to start.
    GcmStream* source = gcm_.direction() == GcmStream::Direction::Encrypt ? &gcm_ : tagTwin_.get();
    SecureBytes computed;
    if (source == nullptr || !source->finish(computed)) {
        VLOG_ERROR("mbedtls_gcm_finish: %s",
                   source == nullptr ? "no tag computed" : failureText(*source).c_str());
        return false;
    }
    VLOG_WARNING("Attachment auth tag is missing. Will add it now.");
    // stored refers into the shared parameters, so later passes over this stream verify against
    // the adopted tag.
    stored = std::move(computed);
    return true;
}

void AttachmentCryptoQX640::initialize(GcmStream::Direction direction) {
    if (initialized_) {
        return;
    }
    // Set before the attempt, so that a failed start is not retried by a later piece, which would
    // begin the stream in its middle.
    initialized_ = true;
    const SecureBytes key = params_ ? deriveGcmCipherKey(params_->thekey) : SecureBytes();
    if (key.empty()) {
        VLOG_ERROR("mbedtls_gcm_setkey: %s", mbedtlsErrorText(MBEDTLS_ERR_GCM_BAD_INPUT).c_str());
        return;
    }
    const SecureBytes iv = streamIv();
    if (!gcm_.start(direction, key, iv)) {
        VLOG_ERROR("mbedtls_gcm_starts: %s", GcmStream::errorText().c_str());
        return;
    }
    // The twin has to see the stream from its first byte, so the decision is made here, once,
    // before any piece is processed.
    if (direction == GcmStream::Direction::Decrypt && adoptMissingTag_ && storedTag().empty()) {
        tagTwin_ = std::make_unique<GcmStream>();
        if (!tagTwin_->start(GcmStream::Direction::Encrypt, key, iv)) {
            VLOG_ERROR("mbedtls_gcm_starts: %s", GcmStream::errorText().c_str());
            // Decryption goes on without the twin, but adoptTag then fails and no tag is stored.
            tagTwin_.reset();
        }
    }
}

bool AttachmentCryptoQX640::step(const unsigned char* input, std::size_t size, unsigned char* output) {
    bool ok = gcm_.update(input, size, output);
    // The twin reads output, not input: it needs the plaintext, and in an in-place step the input
    // has just been overwritten.
    if (ok && tagTwin_) {
        twinOutput_.resize(size);
        ok = tagTwin_->update(output, size, twinOutput_.data());
    }
    if (!ok) {
        VLOG_ERROR("mbedtls_gcm_update: %s", failureText(gcm_).c_str());
    }
    return ok;
}

// Dereferences params_, so call it only once the stream has started, which takes a key from
// params_.
SecureBytes& AttachmentCryptoQX640::storedTag() const {
    return stream_ == AttachmentStream::Content ? params_->auth : params_->previewAuth;
}

SecureBytes AttachmentCryptoQX640::streamIv() const {
    return stream_ == AttachmentStream::Content ? params_->iv : params_->previewIv;
}

} // namespace vantorel
