/*
 * Stores items as length-prefixed files in one folder, sealed with a fresh data key that is itself
 * wrapped by an RSA key, or plain when encryption is off. Each item operation takes the object's
 * mutex, opens the RSA key if that has not happened yet, then takes the folder lock; the private
 * methods rely on their caller holding both. Sealed and plain writes meet in commit, which fills
 * temporary files, reads them back and moves them into place. Sealed reads go from the wrapped key
 * to the data key to the value, and turn to the older store when the item has no "secret_" file.
 */
#include "crypto/SecureStorageHandlerLinux.h"

#include "crypto/AesGcm.h"
#include "crypto/CryptKey.h"
#include "crypto/GcmCipherKey.h"
#include "crypto/SecureStorageHandlerFiles.h"
#include "crypto/SecureStorageLock.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "platform/PersistedKeyStore.h"
#include "platform/PrivateFile.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

namespace vantorel {
namespace {

// Part of the file format: another width would make existing item files unreadable.
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kTagSize = 16;
// Serves both as the size of new data keys and as the length expected in "secret_" files, so
// changing it makes readWrappedKey reject the files already written.
constexpr std::uint32_t kDataKeySize = kGcmCipherKeySize;
// Deleting an item and clearing its temporary files both walk this list; a kind of file left out
// here would stay behind.
constexpr SecureStorageItem::File kAllFiles[] = {SecureStorageItem::File::Secret, SecureStorageItem::File::Secure,
                                                 SecureStorageItem::File::Unencrypted};

// For trouble with the RSA key or its store, which ends the operation with an exception; trouble
// with a single item is returned as a result code instead.
[[noreturn]] void fail(const char* text) {
    VLOG_ERROR("%s", text);
    throw std::runtime_error(text);
}

// Encryption and decryption must use the same bytes, so changing the constant would make the tags
// of stored items fail.
SecureBytes storageIv() {
    return SecureBytes(kSecureStorageIv.begin(), kSecureStorageIv.end());
}

// The length as 4 little-endian bytes, then the body's bytes.
SecureBytes lengthPrefixed(std::size_t length, const SecureBytes& body) {
    // The length is given apart from the body because they differ: a "secret_" file announces 80
    // before a longer wrapped key, and a "secure_" file leaves the tag out of its count.
    SecureBytes content(kLengthSize);
    for (std::size_t i = 0; i < kLengthSize; ++i) {
        // Byte i takes bits 8*i and up, so 300 (0x012C) becomes 2C 01 00 00. Anything above 32
        // bits would be dropped, which is why writeItem refuses larger values first.
        content[i] = static_cast<unsigned char>(length >> (8 * i));
    }
    content.insert(content.end(), body.begin(), body.end());
    return content;
}

// A file split into its two parts but not yet checked: how length relates to the size of body
// depends on the kind of file, and each reader tests that itself.
struct LengthPrefixed {
    std::uint32_t length = 0;
    SecureBytes body;
};

// ItemNotFound when the file is missing, OSError when it is shorter than its length field.
SecureStorageResult readLengthPrefixed(const std::string& path, LengthPrefixed& file) {
    const std::optional<SecureBytes> content = PrivateFile::read(path);
    if (!content) {
        return SecureStorageResultItemNotFound;
    }
    if (content->size() < kLengthSize) {
        VLOG_ERROR("%s is too short to be an item file", path.c_str());
        return SecureStorageResultOSError;
    }
    file.length = 0;
    for (std::size_t i = 0; i < kLengthSize; ++i) {
        // The cast comes before the shift because a byte of 0x80 or more, promoted to int and
        // shifted by 24, would reach the sign bit.
        file.length |= static_cast<std::uint32_t>((*content)[i]) << (8 * i);
    }
    file.body.assign(content->begin() + kLengthSize, content->end());
    return SecureStorageResultOK;
}

// Returns the error code as well as logging, so that a reader can report a damaged file in one
// return statement.
SecureStorageResult damaged(const std::string& path) {
    VLOG_ERROR("%s does not hold what its length field announces", path.c_str());
    return SecureStorageResultOSError;
}

// The wrapped data key of a "secret_" file.
SecureStorageResult readWrappedKey(const std::string& path, SecureBytes& wrapped) {
    LengthPrefixed file;
    const SecureStorageResult result = readLengthPrefixed(path, file);
    if (result != SecureStorageResultOK) {
        return result;
    }
    // The length is that of the data key inside, not of the wrapped bytes. Whether the body really
    // unwraps to 80 bytes shows only after the RSA step.
    if (file.length != kDataKeySize || file.body.empty()) {
        return damaged(path);
    }
    wrapped = std::move(file.body);
    return SecureStorageResultOK;
}

// The content of a "secure_" file; nullopt when the value cannot be encrypted.
std::optional<SecureBytes> sealedFile(const SecureBytes& value, const SecureBytes& dataKey) {
    SecureBytes tag;
    SecureBytes sealed = AesGcm().encrypt(value, storageIv(), dataKey, tag);
    // GCM ciphertext is as long as its plaintext, so any other size means that encryption failed.
    // The tag must have its 16 bytes even for an empty value, although it is not stored then.
    if (tag.size() != kTagSize || sealed.size() != value.size()) {
        return std::nullopt;
    }
    // An empty value has no ciphertext, and so no tag.
    if (!value.empty()) {
        sealed.insert(sealed.end(), tag.begin(), tag.end());
    }
    return lengthPrefixed(value.size(), sealed);
}

// The value of a "secure_" file; OSError also when the tag does not verify.
SecureStorageResult readSealedFile(const std::string& path, const SecureBytes& dataKey, SecureBytes& value) {
    LengthPrefixed file;
    const SecureStorageResult result = readLengthPrefixed(path, file);
    if (result != SecureStorageResultOK) {
        return result;
    }
    // An empty value is a file of four zero bytes, so there is nothing to decrypt.
    if (file.length == 0 && file.body.empty()) {
        value.clear();
        return SecureStorageResultOK;
    }
    // A value of 5 bytes needs a body of 21: bytes 0 to 4 are ciphertext and 5 to 20 the tag.
    // Checking this first keeps tagStart within the body.
    if (file.body.size() != std::size_t{file.length} + kTagSize) {
        return damaged(path);
    }
    const auto tagStart = file.body.begin() + file.length;
    const SecureBytes ciphertext(file.body.begin(), tagStart);
    const SecureBytes tag(tagStart, file.body.end());
    value = AesGcm().decrypt(ciphertext, storageIv(), dataKey, tag);
    // AesGcm has logged a tag that does not verify.
    return value.size() == file.length ? SecureStorageResultOK : SecureStorageResultOSError;
}

// The value of an "unencrypted_" file.
SecureStorageResult readPlainFile(const std::string& path, SecureBytes& value) {
    LengthPrefixed file;
    const SecureStorageResult result = readLengthPrefixed(path, file);
    if (result != SecureStorageResultOK) {
        return result;
    }
    // There is no tag here, so the body must match the length exactly: a 3-byte value makes a
    // 7-byte file.
    if (file.body.size() != file.length) {
        return damaged(path);
    }
    value = std::move(file.body);
    return SecureStorageResultOK;
}

} // namespace

SecureStorageHandlerLinux::SecureStorageHandlerLinux(std::string folder)
    : SecureStorageHandlerLinux(std::move(folder), nullptr) {}

// The older store is built from folder_, since the parameter has been moved from by then; this
// relies on folder_ being declared before olderStore_. A null keyStore is replaced in openKey.
SecureStorageHandlerLinux::SecureStorageHandlerLinux(std::string folder,
                                                     std::shared_ptr<PersistedKeyStore> keyStore)
    : folder_(std::move(folder)), keyStore_(std::move(keyStore)),
      olderStore_(std::make_shared<SecureStorageHandlerFiles>(folder_)) {}

SecureStorageHandlerLinux::~SecureStorageHandlerLinux() = default;

// The flag also decides which files readItem looks at, so an item written in one mode is not
// looked for among the files of the other.
void SecureStorageHandlerLinux::setEncryption(bool encrypt) {
    const std::lock_guard<std::mutex> lock(mutex_);
    encrypt_ = encrypt;
}

SecureStorageResult SecureStorageHandlerLinux::writeItem(const SecureBytes& value, const std::string& key1,
                                                         const std::string& key2, const std::string& key3) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // May throw, and does so before the folder lock is taken or a file of the item is touched.
    openKey();
    const SecureStorageLock folderLock(folder_);
    const SecureStorageItem item(folder_, key1, key2, key3);
    // The length field has 32 bits: 4294967295 bytes still fit, one more does not. The limit holds
    // for plain items too.
    if (value.size() > std::numeric_limits<std::uint32_t>::max()) {
        VLOG_ERROR("Items of 4 GiB or more cannot be stored");
        return SecureStorageResultAddFailed;
    }
    return encrypt_ ? writeSealed(value, item) : writePlain(value, item);
}

SecureStorageResult SecureStorageHandlerLinux::readItem(SecureBytes& value, const std::string& key1,
                                                        const std::string& key2, const std::string& key3) {
    const std::lock_guard<std::mutex> lock(mutex_);
    openKey();
    const SecureStorageLock folderLock(folder_);
    const SecureStorageItem item(folder_, key1, key2, key3);
    const SecureStorageResult result = encrypt_ ? readSealed(value, item) : readPlain(value, item);
    if (result != SecureStorageResultOK) {
        // A failed attempt may have left bytes in value, so the caller gets an empty one with
        // every error code.
        value.clear();
        VLOG_WARNING("Could not read data for keys:%s, %s, %s ret=%d", key1.c_str(), key2.c_str(),
                     key3.c_str(), result);
    }
    return result;
}

SecureStorageResult SecureStorageHandlerLinux::deleteItem(const std::string& key1, const std::string& key2,
                                                          const std::string& key3) {
    const std::lock_guard<std::mutex> lock(mutex_);
    openKey();
    const SecureStorageLock folderLock(folder_);
    const SecureStorageItem item(folder_, key1, key2, key3);
    bool deleted = true;
    // Keeps the data key of a deleted item from staying in memory.
    unwrapped_.erase(item.path(File::Secret));
    for (const File file : kAllFiles) {
        // The call stands left of && so that the remaining files are still deleted after one has
        // failed.
        deleted = FileUtils::deleteFile(item.path(file)) && deleted;
    }
    // removeTemporaries comes first for the same reason: it must run even when deleted is already
    // false.
    return removeTemporaries(item) && deleted ? SecureStorageResultOK : SecureStorageResultDeleteFailed;
}

// ready_ is set only at the end, so after an exception the next operation tries again from the
// start. With encryption off nothing is opened, yet ready_ is set all the same.
void SecureStorageHandlerLinux::openKey() {
    if (ready_) {
        return;
    }
    if (encrypt_) {
        if (!keyStore_) {
            keyStore_ = PersistedKeyStore::forSession(folder_);
        }
        if (!keyStore_->open()) {
            fail("Provider handle failed");
        }
        key_ = loadOrCreateKey();
        if (key_.empty()) {
            fail("Key handle failed");
        }
        VLOG(1, "Provider and key handle OK");
    }
    ready_ = true;
}

// Tells two cases of load apart: an empty text means that there is no key yet and one is made,
// while nullopt ends in failure. Making a key in the second case could leave items wrapped by an
// existing key unreadable.
PersistedRsaKey SecureStorageHandlerLinux::loadOrCreateKey() {
    std::optional<SecureString> pem = keyStore_->load();
    if (pem && pem->empty()) {
        VLOG_INFO("Creating a %u-bit RSA key in %s", PersistedRsaKey::kBits, keyStore_->describe().c_str());
        const SecureString made = PersistedRsaKey::generate();
        // The key used from here on is the one that add returns, not the one just generated. A
        // failed generation becomes nullopt and adds nothing to the store.
        pem = made.empty() ? std::nullopt : keyStore_->add(made);
    }
    if (!pem || pem->empty()) {
        return {};
    }
    PersistedRsaKey key(std::move(*pem));
    // A stored text that is not a usable key is reported and left alone, not replaced by a new
    // key.
    if (!key.isUsable()) {
        VLOG_ERROR("%s holds no usable RSA key", keyStore_->describe().c_str());
        return {};
    }
    return key;
}

// Throws instead of returning a code. writeSealed calls it before commit, so no temporary file of
// the new value exists yet.
SecureBytes SecureStorageHandlerLinux::wrap(const SecureBytes& dataKey) const {
    SecureBytes wrapped = key_.encrypt(dataKey);
    if (wrapped.empty()) {
        fail("NCryptEncrypt failed");
    }
    VLOG(1, "Size of encoded data: %d", static_cast<int>(wrapped.size()));
    return wrapped;
}

SecureStorageResult SecureStorageHandlerLinux::unwrap(const SecureBytes& wrapped, SecureBytes& dataKey) const {
    dataKey = key_.decrypt(wrapped);
    // The size is the test of success: anything but 80 bytes counts as a failed unwrap, and
    // dataKey is emptied so that no caller can use it.
    if (dataKey.size() != kDataKeySize) {
        // A damaged "secret_" file and one wrapped by another RSA key look alike.
        VLOG_ERROR("NCryptDecrypt failed");
        dataKey.clear();
        return SecureStorageResultOSError;
    }
    VLOG(1, "Output of decoded data: %d\n", static_cast<int>(dataKey.size()));
    return SecureStorageResultOK;
}

SecureStorageResult SecureStorageHandlerLinux::unwrapForItem(const SecureStorageItem& item,
                                                             const SecureBytes& wrapped,
                                                             SecureBytes& dataKey) {
    const std::string path = item.path(File::Secret);
    const auto known = unwrapped_.find(path);
    // The path alone is not enough: another process may have rewritten the item, and its new
    // "secret_" file then holds other wrapped bytes. The caller has just read the file, so a match
    // saves the RSA step only.
    if (known != unwrapped_.end() && known->second.wrapped == wrapped) {
        dataKey = known->second.dataKey;
        return SecureStorageResultOK;
    }
    const SecureStorageResult result = unwrap(wrapped, dataKey);
    if (result == SecureStorageResultOK) {
        unwrapped_[path] = UnwrappedKey{wrapped, dataKey};
    } else {
        // The entry belonged to earlier content of the file, so its data key is dropped.
        unwrapped_.erase(path);
    }
    return result;
}

SecureStorageResult SecureStorageHandlerLinux::writeSealed(const SecureBytes& value,
                                                           const SecureStorageItem& item) {
    // Comes before this write makes files of its own, because it deletes all temporary files of
    // the item. It also gives the item a chance to be whole again first, should this write fail.
    finishInterruptedWrite(item);
    const SecureBytes dataKey = generateSymmetricKey(kDataKeySize);
    if (dataKey.size() != kDataKeySize) {
        VLOG_ERROR("No data key for %s", item.path(File::Secure).c_str());
        return SecureStorageResultAddFailed;
    }
    const std::optional<SecureBytes> sealed = sealedFile(value, dataKey);
    if (!sealed) {
        VLOG_ERROR("The item of %s cannot be encrypted", item.path(File::Secure).c_str());
        return SecureStorageResultAddFailed;
    }
    // The order matters twice: commit moves "secret_" first, and the check below finds it as
    // written[0] and the "secure_" file as written[1].
    const FileContents contents = {{File::Secret, lengthPrefixed(kDataKeySize, wrap(dataKey))},
                                   {File::Secure, *sealed}};
    return commit(item, contents, [&](const std::vector<std::string>& written) {
        SecureBytes wrapped;
        SecureBytes readBack;
        // Decrypts with key_ directly and not through unwrapForItem, so the check goes through the
        // RSA key and neither uses nor changes the remembered data keys.
        return readWrappedKey(written[0], wrapped) == SecureStorageResultOK && key_.decrypt(wrapped) == dataKey &&
               readSealedFile(written[1], dataKey, readBack) == SecureStorageResultOK && readBack == value;
    });
}

SecureStorageResult SecureStorageHandlerLinux::readSealed(SecureBytes& value, const SecureStorageItem& item) {
    SecureBytes wrapped;
    SecureStorageResult result = readWrappedKey(item.path(File::Secret), wrapped);
    // Only a missing "secret_" file leads to the older store. A damaged one is reported as an
    // error, so an outdated value never takes its place.
    if (result == SecureStorageResultItemNotFound) {
        return readFromOlderForm(value, item);
    }
    if (result != SecureStorageResultOK) {
        return result;
    }
    SecureBytes dataKey;
    result = unwrapForItem(item, wrapped, dataKey);
    if (result != SecureStorageResultOK) {
        return result;
    }
    result = readSealedFile(item.path(File::Secure), dataKey, value);
    // A write stopped between replacing the two files has left the new "secure_" file under
    // its temporary name.
    for (const std::string& temporary : item.temporaries(File::Secure)) {
        // The first temporary file that opens with the current data key wins and the rest are
        // skipped. If none does, the result for the item's own file stands, such as ItemNotFound
        // when it is missing.
        if (result != SecureStorageResultOK &&
            readSealedFile(temporary, dataKey, value) == SecureStorageResultOK) {
            result = SecureStorageResultOK;
        }
    }
    return result;
}

SecureStorageResult SecureStorageHandlerLinux::readFromOlderForm(SecureBytes& value,
                                                                 const SecureStorageItem& item) {
    VLOG(1, "Item not found, try old 'secure' storage...");
    const SecureStorageResult result = olderStore_->readItem(value, item.key1(), item.key2(), item.key3());
    if (result != SecureStorageResultOK) {
        return result;
    }
    VLOG(1, "Item was found - migrate to more secure storage...");
    // Calls writeSealed and not writeItem, which would lock mutex_ a second time while readItem
    // holds it. If it returns an error, the value is still handed out and the old file stays, so
    // the next read tries the migration again.
    if (writeSealed(value, item) == SecureStorageResultOK) {
        VLOG(1, "Migration successful, delete old item...");
        // A failure is only logged, since later reads find the new "secret_" file and do not ask
        // the older store.
        if (olderStore_->deleteItem(item.key1(), item.key2(), item.key3()) != SecureStorageResultOK) {
            VLOG_ERROR("Old item could not be deleted");
        }
    }
    return SecureStorageResultOK;
}

SecureStorageResult SecureStorageHandlerLinux::writePlain(const SecureBytes& value,
                                                          const SecureStorageItem& item) {
    // With a single file there is one replacement, so a plain item has no state between old and
    // new as a sealed one has.
    return commit(item, {{File::Unencrypted, lengthPrefixed(value.size(), value)}},
                  [&](const std::vector<std::string>& written) {
                      SecureBytes readBack;
                      return readPlainFile(written[0], readBack) == SecureStorageResultOK && readBack == value;
                  });
}

SecureStorageResult SecureStorageHandlerLinux::readPlain(SecureBytes& value, const SecureStorageItem& item) {
    return readPlainFile(item.path(File::Unencrypted), value);
}

void SecureStorageHandlerLinux::finishInterruptedWrite(const SecureStorageItem& item) {
    // Under the folder lock no other write runs: every temporary file is left by a write that
    // stopped, and goes once the one that may still be needed is in place.
    const std::vector<std::string> temporaries = item.temporaries(File::Secure);
    SecureBytes wrapped;
    // Only a "secure_" file can need rescue, and only the current "secret_" file can tell which
    // one, so without either there is just clearing up to do.
    if (!temporaries.empty() && readWrappedKey(item.path(File::Secret), wrapped) == SecureStorageResultOK) {
        const SecureBytes dataKey = key_.decrypt(wrapped);
        SecureBytes value;
        // Only a temporary "secure_" file that belongs to the current "secret_" file is kept.
        if (dataKey.size() == kDataKeySize &&
            readSealedFile(item.path(File::Secure), dataKey, value) != SecureStorageResultOK) {
            for (const std::string& temporary : temporaries) {
                if (readSealedFile(temporary, dataKey, value) == SecureStorageResultOK &&
                    moveIntoPlace(temporary, item.path(File::Secure))) {
                    VLOG_INFO("Finished the interrupted write of %s", item.path(File::Secure).c_str());
                    break;
                }
            }
        }
    }
    // Must follow the loop, as it would otherwise delete the temporary file that holds the value.
    removeTemporaries(item);
}

bool SecureStorageHandlerLinux::removeTemporaries(const SecureStorageItem& item) {
    bool removed = true;
    for (const File file : kAllFiles) {
        for (const std::string& temporary : item.temporaries(file)) {
            // Goes on after a failure, so one stubborn file does not keep the others; the result
            // is false if any deletion failed.
            removed = FileUtils::deleteFile(temporary) && removed;
        }
    }
    return removed;
}

std::string SecureStorageHandlerLinux::writeTemporary(const std::string& prefix, const SecureBytes& content) {
    return PrivateFile::writeNew(prefix, content);
}

bool SecureStorageHandlerLinux::moveIntoPlace(const std::string& from, const std::string& to) {
    return PrivateFile::replace(from, to);
}

// Needs at least one entry in contents. Until the first move succeeds, every failure deletes the
// new temporary files and leaves the item's own files as they were.
SecureStorageResult SecureStorageHandlerLinux::commit(const SecureStorageItem& item, const FileContents& contents,
                                                      const std::function<bool(const Paths&)>& readBack) {
    Paths written;
    const auto removeWritten = [&] {
        for (const std::string& path : written) {
            FileUtils::deleteFile(path);
        }
    };
    // All files are written before any is moved, so a full disk, for example, shows up while the
    // old item is still untouched.
    for (const auto& [file, content] : contents) {
        written.push_back(writeTemporary(item.temporaryPrefix(file), content));
        if (written.back().empty()) {
            VLOG_ERROR("%s cannot be written", item.temporaryPrefix(file).c_str());
            // The empty path stands for a file that was not made and must not reach removeWritten.
            written.pop_back();
            removeWritten();
            return SecureStorageResultAddFailed;
        }
    }
    if (!readBack(written)) {
        VLOG_ERROR("The item written for %s does not read back", item.path(contents.front().first).c_str());
        removeWritten();
        return SecureStorageResultAddFailed;
    }
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::string target = item.path(contents[i].first);
        if (moveIntoPlace(written[i], target)) {
            continue;
        }
        VLOG_ERROR("%s cannot be replaced", target.c_str());
        // For a sealed item, index 0 is "secret_". Once that is replaced, the remaining temporary
        // file must be kept, because it holds the value that the new data key opens.
        if (i == 0) {
            removeWritten(); // nothing has changed
            return SecureStorageResultAddFailed;
        }
        // The new "secret_" file is in place: readers take the new value from the temporary
        // file, and the next write of the item moves it into place.
        VLOG_WARNING("The new value of %s is read from %s until the next write", target.c_str(),
                     written[i].c_str());
        return SecureStorageResultOK;
    }
    return SecureStorageResultOK;
}

} // namespace vantorel
