#pragma once

// The SDK's keys that survive a restart on this device, each kind named by a KeyType and
// kept as one item of the secure storage.

#include "communication-sdk/SecureString.h"
#include "crypto/KeyType.h"
#include "crypto/SecureStorageResult.h"

#include <memory>
#include <string>

namespace vantorel {

class SecureStorageHandler;

// Names the SDK in the key texts of every item, on every device.
inline constexpr char kKeyServiceIdentifier[] = "com.vantorel.communicationsdk";

class LocalKeyHandler {
public:
    // Without a storage of its own the handler makes the platform's over the folder. The
    // suffix, when not empty, is appended to key1 of every item after a "-".
    LocalKeyHandler(const std::string& folder, std::shared_ptr<SecureStorageHandler> storage,
                    std::string suffix);

    // The device key of the stored credentials: items of the local and the server share are
    // kept per account.
    void setAccount(std::string account);

    // The store and delete operations report whether the storage took the change; failures
    // are also logged. A fetch gives an empty value when nothing (readable) is stored.
    [[nodiscard]] bool storeValueForKeyType(const SecureBytes& value, KeyType type);
    [[nodiscard]] bool deleteValueForKeyType(KeyType type);
    SecureBytes fetchValueForKeyType(KeyType type);

    [[nodiscard]] bool storeTempLocalDbKey(const SecureBytes& value);
    [[nodiscard]] bool deleteTempLocalDbKey();
    // Makes the temporary local share the local share; the temporary one stays. False, and
    // the local share untouched, when there is no temporary share: an empty one must never
    // take the place of a good share.
    [[nodiscard]] bool promoteTempLocalDbKey();
    bool hasLocalDbKey();
    [[nodiscard]] bool deleteLocalDbKey();
    [[nodiscard]] bool storeServerDbKey(const SecureBytes& value);
    SecureBytes fetchServerDbKey();
    // The server share of an unfinished enrolment: the account's copy, else the one the
    // first start kept before the account was known.
    SecureBytes fetchEnrolmentServerDbKey();
    [[nodiscard]] bool deleteServerDbKey();
    // The XOR of the local and the server share; empty when one is missing or their lengths
    // differ.
    SecureBytes fetchDbKey();
    // The XOR of the local share and the given server share; empty without a local share.
    SecureBytes getDbKeyFromServerShare(const SecureBytes& serverShare);
    [[nodiscard]] bool storeTlsPrivateKey(const SecureString& pem);
    SecureString fetchTlsPrivateKey();
    [[nodiscard]] bool deleteTlsPrivateKey();
    [[nodiscard]] bool storePushMessageKey(const SecureBytes& value);
    SecureBytes fetchPushMessageKey();
    [[nodiscard]] bool deletePushMessageKey();
    [[nodiscard]] bool storeQpvTlsPrivateKey(const SecureString& pem);
    SecureString fetchQpvTlsPrivateKey();
    [[nodiscard]] bool deleteQpvTlsPrivateKey();

    // Keychain groups do not exist on this platform.
    void setKeychainGroupId(const std::string& groupId);
    // Encryption of the platform's storage (on unless switched off); call it before the
    // first item is read or written. Other storages have no such switch.
    void setSecureStorageEncryption(bool encrypt);

private:
    struct KeyTexts {
        std::string key1;
        std::string key2;
        std::string key3;
    };

    KeyTexts keyTexts(KeyType type) const;
    bool reportedOutcome(const char* operation, KeyType type, const KeyTexts& keys,
                         SecureStorageResult result) const;

    std::string account_;
    std::string suffix_;
    std::shared_ptr<SecureStorageHandler> storage_;
};

} // namespace vantorel
