#pragma once

#include "crypto/PersistedRsaKey.h"
#include "crypto/SecureStorageHandler.h"
#include "crypto/SecureStorageItem.h"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vantorel {

class PersistedKeyStore;
class SecureStorageHandlerFiles;

// The IV of every item's GCM. Each write draws a new data key, so no key meets it twice.
inline constexpr std::array<unsigned char, 12> kSecureStorageIv = {0x54, 0x61, 0x76, 0x69, 0x6d, 0x6f,
                                                                   0x49, 0x74, 0x65, 0x6d, 0x49, 0x56};

// The secure storage on Linux. Each item is sealed with GCM under a fresh 80-byte data key,
// and the data key is kept wrapped with an RSA key that lives in the desktop's Secret
// Service or, without one, in a file of the folder that only the user may read. Files (4-byte
// little-endian length first; see SecureStorageItem for their names):
//   "secret_"       80, then the data key wrapped with the RSA key (PKCS #1 v1.5)
//   "secure_"       N, the N bytes of ciphertext and the 16-byte tag (no tag when N is 0)
//   "unencrypted_"  N and the value, for items written with encryption switched off
// Items of the older form are read, migrated and removed through SecureStorageHandlerFiles.
//
// A write fills temporary files of its own, reads them back and only then replaces the
// item's files, "secret_" first; a write stopped between the two replacements is finished by
// the next write of the item, and a read meanwhile takes the new "secure_" file. So the old
// item stays readable until the new one is whole. Item operations hold the folder's
// SecureStorageLock, so storage objects in this and other processes take turns.
//
// The RSA key is opened (made the first time) by the first item operation; failures throw
// std::runtime_error: "Provider handle failed" (the key's store cannot be reached), "Key
// handle failed" (the key cannot be read or made, or its store is locked) and "NCryptEncrypt
// failed" (wrapping fails). An item whose data key does not unwrap (a damaged "secret_" file,
// or one wrapped by a key that is gone) reads as OSError.
class SecureStorageHandlerLinux : public SecureStorageHandler {
public:
    // The key's store is chosen at the first item operation (PersistedKeyStore::forSession).
    explicit SecureStorageHandlerLinux(std::string folder);
    SecureStorageHandlerLinux(std::string folder, std::shared_ptr<PersistedKeyStore> keyStore);
    ~SecureStorageHandlerLinux() override;

    // On by default. Set it before the first item operation: that operation opens the RSA
    // key only when encryption is on, and it is not opened later.
    void setEncryption(bool encrypt);

    using SecureStorageHandler::readItem;
    using SecureStorageHandler::writeItem;
    // AddFailed when the item cannot be encrypted or written; the old item then stays.
    SecureStorageResult writeItem(const SecureBytes& value, const std::string& key1, const std::string& key2,
                                  const std::string& key3) override;
    // ItemNotFound when a file of the item is missing, OSError when a file is damaged or the
    // tag does not verify.
    SecureStorageResult readItem(SecureBytes& value, const std::string& key1, const std::string& key2,
                                 const std::string& key3) override;
    // Deletes the item's "secret_", "secure_" and "unencrypted_" files; DeleteFailed when an
    // existing one could not be deleted.
    SecureStorageResult deleteItem(const std::string& key1, const std::string& key2,
                                   const std::string& key3) override;

protected:
    // The file steps of a write, open to tests: a new temporary file named prefix and
    // characters of its own ("" when it cannot be made), and the move onto the item's file.
    virtual std::string writeTemporary(const std::string& prefix, const SecureBytes& content);
    virtual bool moveIntoPlace(const std::string& from, const std::string& to);

private:
    using File = SecureStorageItem::File;
    using FileContents = std::vector<std::pair<File, SecureBytes>>;
    using Paths = std::vector<std::string>;

    void openKey();
    PersistedRsaKey loadOrCreateKey();
    SecureBytes wrap(const SecureBytes& dataKey) const;
    SecureStorageResult unwrap(const SecureBytes& wrapped, SecureBytes& dataKey) const;
    // unwrap, remembering the last data key unwrapped for the item's "secret_" file.
    SecureStorageResult unwrapForItem(const SecureStorageItem& item, const SecureBytes& wrapped,
                                      SecureBytes& dataKey);

    SecureStorageResult writeSealed(const SecureBytes& value, const SecureStorageItem& item);
    SecureStorageResult readSealed(SecureBytes& value, const SecureStorageItem& item);
    SecureStorageResult readFromOlderForm(SecureBytes& value, const SecureStorageItem& item);
    SecureStorageResult writePlain(const SecureBytes& value, const SecureStorageItem& item);
    SecureStorageResult readPlain(SecureBytes& value, const SecureStorageItem& item);

    void finishInterruptedWrite(const SecureStorageItem& item);
    bool removeTemporaries(const SecureStorageItem& item);
    // Writes the contents to temporary files, checks them with readBack (given their paths),
    // then moves them onto the item's files in the given order. OK once the first is moved:
    // the new value is then what a read gives.
    SecureStorageResult commit(const SecureStorageItem& item, const FileContents& contents,
                               const std::function<bool(const Paths&)>& readBack);

    std::string folder_;
    std::shared_ptr<PersistedKeyStore> keyStore_;
    std::shared_ptr<SecureStorageHandlerFiles> olderStore_;
    PersistedRsaKey key_;
    // By "secret_" path: the wrapped data key last read from it and what it unwrapped to. A
    // start reads the same items several times, and each RSA decryption takes milliseconds;
    // the RSA key that unwraps them all is held in memory anyway. An entry counts only while
    // the file still holds the same wrapped bytes.
    struct UnwrappedKey {
        SecureBytes wrapped;
        SecureBytes dataKey;
    };
    std::map<std::string, UnwrappedKey> unwrapped_;
    bool encrypt_ = true;
    bool ready_ = false;
    std::mutex mutex_;
};

} // namespace vantorel
