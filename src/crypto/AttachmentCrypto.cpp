/*
 * Turns the derived cipher's buffer-filling chunk steps into calls that return a new buffer, and
 * creates the shared parameter record.
 */
#include "crypto/AttachmentCrypto.h"

namespace vantorel {

SecureBytes AttachmentCrypto::encryptChunk(const SecureBytes& input) {
    SecureBytes output;
    if (!encryptChunk(input, output)) {
        output.clear();
    }
    return output;
}

SecureBytes AttachmentCrypto::decryptChunk(const SecureBytes& input) {
    SecureBytes output;
    if (!decryptChunk(input, output)) {
        output.clear();
    }
    return output;
}

void AttachmentCrypto::setParams(int32_t algo, SecureBytes iv, SecureBytes auth, SecureBytes thekey) {
    // A new record is made instead of changing the old one, so holders of a pointer from an
    // earlier getParams keep the old values.
    params_ = std::make_shared<_AttachmentCryptoParams>(
        _AttachmentCryptoParams{algo, std::move(iv), std::move(auth), std::move(thekey), SecureBytes(), SecureBytes()});
}

} // namespace vantorel
