#include "crypto/SecureStorageHandlerFiles.h"

#include "misc/FileUtils.h"
#include "misc/log.h"
#include "misc/unicode.h"
#include "platform/PrivateFile.h"

namespace vantorel {

SecureStorageHandlerFiles::SecureStorageHandlerFiles(std::string folder) : folder_(std::move(folder)) {}

SecureStorageResult SecureStorageHandlerFiles::writeItem(const SecureBytes& value, const std::string& key1,
                                                         const std::string& key2, const std::string& key3) {
    const std::optional<std::string> file = path(key1, key2, key3);
    if (!file || !PrivateFile::write(*file, value)) {
        return SecureStorageResultAddFailed;
    }
    return SecureStorageResultOK;
}

SecureStorageResult SecureStorageHandlerFiles::readItem(SecureBytes& value, const std::string& key1,
                                                        const std::string& key2, const std::string& key3) {
    const std::optional<std::string> file = path(key1, key2, key3);
    std::optional<SecureBytes> content;
    if (file) {
        content = PrivateFile::read(*file);
    }
    if (!content) {
        value.clear();
        VLOG_WARNING("Could not read data for keys:%s, %s, %s ret=%d", key1.c_str(), key2.c_str(),
                     key3.c_str(), SecureStorageResultItemNotFound);
        return SecureStorageResultItemNotFound;
    }
    value = std::move(*content);
    return SecureStorageResultOK;
}

SecureStorageResult SecureStorageHandlerFiles::deleteItem(const std::string& key1, const std::string& key2,
                                                          const std::string& key3) {
    const std::optional<std::string> file = path(key1, key2, key3);
    if (file && !FileUtils::deleteFile(*file)) {
        return SecureStorageResultDeleteFailed;
    }
    return SecureStorageResultOK;
}

std::optional<std::string> SecureStorageHandlerFiles::path(const std::string& key1, const std::string& key2,
                                                           const std::string& key3) const {
    const std::string name = key3 + key2 + key1;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || !isValidUtf8(name)) {
        return std::nullopt;
    }
    return folder_ + "/" + name;
}

} // namespace vantorel
