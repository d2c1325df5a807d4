#pragma once

#include "communication-sdk/SecureString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vantorel {

// One push token of the device, registered with the server and handed to the SIP
// transport for its push parameters.
class PushToken {
public:
    // certificateType: nonzero for the production environment, 0 for development.
    // issuer: nonzero for the Google push service, 0 for Apple's.
    // capability: 0 apple-voip, 1 apple-message, 2 apple-background, 3 google-notification,
    // 4 google-data.
    PushToken(std::string token, std::string applicationId, int32_t certificateType, int32_t issuer,
              int32_t capability, SecureString encryptionKey)
        : mToken(std::move(token)), mApplicationId(std::move(applicationId)),
          mCertificateType(certificateType), mIssuer(issuer), mCapability(capability),
          mEncryptionKey(std::move(encryptionKey)) {}

    std::string getToken() const { return mToken; }
    std::string getApplicationId() const { return mApplicationId; }
    int32_t getCertificateType() const { return mCertificateType; }
    int32_t getIssuer() const { return mIssuer; }
    int32_t getCapability() const { return mCapability; }
    // the key with which pushed content is encrypted
    SecureString getEncryptionKey() const { return mEncryptionKey; }
    void setEncryptionKey(SecureString encryptionKey) { mEncryptionKey = std::move(encryptionKey); }

    // The capability as the server knows it; empty for a value outside the list.
    std::string capabilityName() const;

    // The token as the server's registration takes it: one compact JSON object whose
    // members are sorted by name and whose values are all strings. Kept in wiped memory
    // because it carries the encryption key.
    SecureString toJson() const;

private:
    std::string mToken;
    std::string mApplicationId;
    int32_t mCertificateType;
    int32_t mIssuer;
    int32_t mCapability;
    SecureString mEncryptionKey;
};
using PushTokenPtr = std::shared_ptr<PushToken>;

} // namespace vantorel
