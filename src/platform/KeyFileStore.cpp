#include "platform/KeyFileStore.h"

#include "misc/log.h"
#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel {

KeyFileStore::KeyFileStore(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + "/" + kPersistedKeyName + ".pem") {}

bool KeyFileStore::open() {
    struct stat status {};
    if (::stat(folder_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        VLOG_ERROR("The key folder %s does not exist", folder_.c_str());
        return false;
    }
    return true;
}

std::optional<SecureString> KeyFileStore::load() {
    struct stat status {};
    if (::lstat(path_.c_str(), &status) != 0 && errno == ENOENT) {
        return SecureString();
    }
    const std::optional<SecureBytes> content = PrivateFile::read(path_);
    if (!content) {
        VLOG_ERROR("The key file %s cannot be read", path_.c_str());
        return std::nullopt;
    }
    return SecureString(content->data(), content->size());
}

std::optional<SecureString> KeyFileStore::add(const SecureString& key) {
    // Written in full under a name of its own first, so that the key file, once there, is
    // always complete.
    const std::string written = PrivateFile::writeNew(path_ + "~", key.toBytes());
    if (written.empty()) {
        VLOG_ERROR("The key file %s cannot be written", path_.c_str());
        return std::nullopt;
    }
    const int error = PrivateFile::moveIfAbsent(written, path_);
    if (error == 0) {
        return key;
    }
    ::unlink(written.c_str());
    if (error == EEXIST) {
        return load();
    }
    VLOG_ERROR("The key file %s cannot be written: %s", path_.c_str(), std::strerror(error));
    return std::nullopt;
}

std::string KeyFileStore::describe() const {
    return "the key file " + path_;
}

bool KeyFileStore::holdsKey() const {
    return PrivateFile::isRegular(path_);
}

} // namespace vantorel
