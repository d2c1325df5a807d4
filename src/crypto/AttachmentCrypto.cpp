#include "crypto/AttachmentCrypto.h"

namespace vantorel {

void AttachmentCrypto::setParams(int32_t algo, SecureBytes iv, SecureBytes auth, SecureBytes thekey) {
    params_ = std::make_shared<_AttachmentCryptoParams>(
        _AttachmentCryptoParams{algo, std::move(iv), std::move(auth), std::move(thekey), SecureBytes(), SecureBytes()});
}

} // namespace vantorel
