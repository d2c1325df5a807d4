/*
 * Maps each kind of key to three lookup texts and writes, reads or deletes the item kept under
 * them in the secure storage. The methods for single kinds pick a KeyType and go through one
 * shared store, delete or fetch method, which report failures in one place. A failed read gives an
 * empty value, so empty is the sign to test for. Local and server shares are filed under the
 * account, so setAccount must come before their use. The database key is combined from the shares
 * on request and not written here.
 */
#include "crypto/LocalKeyHandler.h"

#include "crypto/CryptKey.h"
#include "crypto/SecureStorageHandler.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "misc/enumNames.h"
#include "misc/log.h"

namespace vantorel {
namespace {

// The database key is combined from a stored local share and the server's share.
constexpr int kStoredShareMethod = 1;

} // namespace

// A storage passed in is used as it is, and folder then plays no part; without one, a storage is
// created for the folder.
LocalKeyHandler::LocalKeyHandler(const std::string& folder, std::shared_ptr<SecureStorageHandler> storage,
                                 std::string suffix)
    : suffix_(std::move(suffix)),
      storage_(storage ? std::move(storage) : SecureStorageHandler::create(folder)) {}

// Takes effect on the next access, since the lookup texts are built anew each time. Items filed
// under the former account stay there and are no longer found through this handler.
void LocalKeyHandler::setAccount(std::string account) {
    account_ = std::move(account);
}

// With the account "alice" and the suffix "2", the local share is filed under "alice-2", the
// service identifier and "localDbKey". These texts are the address of stored items: changing one
// cuts off what was stored before.
LocalKeyHandler::KeyTexts LocalKeyHandler::keyTexts(KeyType type) const {
    KeyTexts keys;
    switch (type) {
    case KeyTypeTempLocalDbKey:
        keys = {"temp", kKeyServiceIdentifier, "localDbKey"};
        break;
    case KeyTypeLocalDbKey:
        keys = {account_, kKeyServiceIdentifier, "localDbKey"};
        break;
    case KeyTypeServerDbKey:
        keys = {account_, kKeyServiceIdentifier, "serverDbKey"};
        break;
    case KeyTypeTlsPrivateKey:
        keys = {"privateKey", kKeyServiceIdentifier, "privateDbKey"};
        break;
    case KeyTypePushMessageKey:
        // Here the service identifier comes third, not second as for the other kinds.
        keys = {"SIPID", "PushMessageKey", kKeyServiceIdentifier};
        break;
    case KeyTypeQpvTlsPrivateKey:
        keys = {"privateKey", kKeyServiceIdentifier, "MdmPushedQpvTlsClient"};
        break;
    case KeyTypePreviousTlsPrivateKey:
        keys = {"privateKey", kKeyServiceIdentifier, "previousTlsClient"};
        break;
    case KeyTypeTempServerDbKey:
        keys = {"temp", kKeyServiceIdentifier, "serverDbKey"};
        break;
    }
    if (!suffix_.empty()) {
        // The suffix goes on the first text whatever the kind, so handlers with different suffixes
        // can use one storage without meeting: "temp" becomes "temp-2".
        keys.key1 += "-" + suffix_;
    }
    return keys;
}

bool LocalKeyHandler::reportedOutcome(const char* operation, KeyType type, const KeyTexts& keys,
                                      SecureStorageResult result) const {
    if (result == SecureStorageResultOK) {
        return true;
    }
    // Names the lookup texts and the result, but not the value, which keeps key material out of
    // the log.
    VLOG_ERROR("%s(%s, %s, %s, %s)=%s", operation, keyTypeToString(type), keys.key1.c_str(),
               keys.key2.c_str(), keys.key3.c_str(), secureStorageResultToString(result));
    return false;
}

bool LocalKeyHandler::storeValueForKeyType(const SecureBytes& value, KeyType type) {
    const KeyTexts keys = keyTexts(type);
    return reportedOutcome("storeValueForKeyType", type, keys,
                           storage_->writeItem(value, keys.key1, keys.key2, keys.key3));
}

bool LocalKeyHandler::deleteValueForKeyType(KeyType type) {
    const KeyTexts keys = keyTexts(type);
    return reportedOutcome("deleteValueForKeyType", type, keys,
                           storage_->deleteItem(keys.key1, keys.key2, keys.key3));
}

SecureBytes LocalKeyHandler::fetchValueForKeyType(KeyType type) {
    const KeyTexts keys = keyTexts(type);
    SecureBytes value;
    if (!reportedOutcome("fetchValueForKeyType", type, keys,
                         storage_->readItem(value, keys.key1, keys.key2, keys.key3))) {
        // Drops whatever a failed read may have left, so callers need to test only for empty.
        value.clear();
    }
    return value;
}

bool LocalKeyHandler::storeTempLocalDbKey(const SecureBytes& value) {
    return storeValueForKeyType(value, KeyTypeTempLocalDbKey);
}

bool LocalKeyHandler::deleteTempLocalDbKey() {
    return deleteValueForKeyType(KeyTypeTempLocalDbKey);
}

// Copies the share into the account's slot and leaves the temporary item in place, so a failed
// store does not lose it. Removing it is a separate call, deleteTempLocalDbKey. The account must
// be set beforehand.
bool LocalKeyHandler::promoteTempLocalDbKey() {
    const SecureBytes share = fetchValueForKeyType(KeyTypeTempLocalDbKey);
    // Without this check an empty value would be written over the account's local share.
    if (share.empty()) {
        VLOG_ERROR("promoteTempLocalDbKey: there is no temporary local share; the local share stays");
        return false;
    }
    return storeValueForKeyType(share, KeyTypeLocalDbKey);
}

// Reads the whole value to find out, so a failed read also answers false.
bool LocalKeyHandler::hasLocalDbKey() {
    return !fetchValueForKeyType(KeyTypeLocalDbKey).empty();
}

bool LocalKeyHandler::deleteLocalDbKey() {
    return deleteValueForKeyType(KeyTypeLocalDbKey);
}

bool LocalKeyHandler::storeServerDbKey(const SecureBytes& value) {
    return storeValueForKeyType(value, KeyTypeServerDbKey);
}

SecureBytes LocalKeyHandler::fetchServerDbKey() {
    return fetchValueForKeyType(KeyTypeServerDbKey);
}

SecureBytes LocalKeyHandler::fetchEnrolmentServerDbKey() {
    const SecureBytes share = fetchServerDbKey();
    // The account's own slot wins; the temporary one is read only when that gives nothing.
    return share.empty() ? fetchValueForKeyType(KeyTypeTempServerDbKey) : share;
}

bool LocalKeyHandler::deleteServerDbKey() {
    return deleteValueForKeyType(KeyTypeServerDbKey);
}

SecureBytes LocalKeyHandler::fetchDbKey() {
    const SecureBytes serverShare = fetchValueForKeyType(KeyTypeServerDbKey);
    const SecureBytes localShare = fetchValueForKeyType(KeyTypeLocalDbKey);
    // Both shares go on unchecked, so the outcome for a missing one rests with xorKeyShares.
    return xorKeyShares(localShare, serverShare, kStoredShareMethod);
}

// Uses the caller's server share in place of the stored one and saves neither it nor the result.
SecureBytes LocalKeyHandler::getDbKeyFromServerShare(const SecureBytes& serverShare) {
    const SecureBytes localShare = fetchValueForKeyType(KeyTypeLocalDbKey);
    if (localShare.empty()) {
        return {};
    }
    return xorKeyShares(localShare, serverShare, kStoredShareMethod);
}

bool LocalKeyHandler::storeTlsPrivateKey(const SecureString& pem) {
    return storeValueForKeyType(pem.toBytes(), KeyTypeTlsPrivateKey);
}

SecureString LocalKeyHandler::fetchTlsPrivateKey() {
    const SecureBytes pem = fetchValueForKeyType(KeyTypeTlsPrivateKey);
    // The length goes along, so the stored bytes need no closing zero; a failed read gives an
    // empty text.
    return SecureString(pem.data(), pem.size());
}

bool LocalKeyHandler::deleteTlsPrivateKey() {
    return deleteValueForKeyType(KeyTypeTlsPrivateKey);
}

bool LocalKeyHandler::storePushMessageKey(const SecureBytes& value) {
    return storeValueForKeyType(value, KeyTypePushMessageKey);
}

SecureBytes LocalKeyHandler::fetchPushMessageKey() {
    return fetchValueForKeyType(KeyTypePushMessageKey);
}

bool LocalKeyHandler::deletePushMessageKey() {
    return deleteValueForKeyType(KeyTypePushMessageKey);
}

// Only the third lookup text keeps this key apart from the TLS private key; the first two are the
// same.
bool LocalKeyHandler::storeQpvTlsPrivateKey(const SecureString& pem) {
    return storeValueForKeyType(pem.toBytes(), KeyTypeQpvTlsPrivateKey);
}

SecureString LocalKeyHandler::fetchQpvTlsPrivateKey() {
    const SecureBytes pem = fetchValueForKeyType(KeyTypeQpvTlsPrivateKey);
    return SecureString(pem.data(), pem.size());
}

bool LocalKeyHandler::deleteQpvTlsPrivateKey() {
    return deleteValueForKeyType(KeyTypeQpvTlsPrivateKey);
}

void LocalKeyHandler::setKeychainGroupId(const std::string& /*groupId*/) {}

void LocalKeyHandler::setSecureStorageEncryption(bool encrypt) {
    // The switch belongs to the Linux storage alone. With another storage, such as one passed to
    // the constructor, the cast gives null and only the log tells that nothing changed.
    const auto platformStorage = std::dynamic_pointer_cast<SecureStorageHandlerLinux>(storage_);
    if (!platformStorage) {
        VLOG_ERROR("setSecureStorageEncryption: the secure storage has no encryption switch");
        return;
    }
    platformStorage->setEncryption(encrypt);
}

} // namespace vantorel
