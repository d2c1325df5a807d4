#include "platform/KeyFileStore.h"

#include "misc/log.h"
#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    if (!keepPrivate()) {
        return std::nullopt;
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

// The file's permissions are all that guards the key: a file that others may read or write
// is put back to the user alone before it is used.
bool KeyFileStore::keepPrivate() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    bool kept = fd >= 0 && ::fstat(fd, &status) == 0;
    if (kept && (status.st_mode & 077) != 0) {
        VLOG_WARNING("The key file %s was open to others (mode %03o); it is set back to 0600", path_.c_str(),
                     static_cast<unsigned>(status.st_mode & 0777));
        kept = ::fchmod(fd, 0600) == 0;
    }
    if (!kept) {
        VLOG_ERROR("The key file %s cannot be kept private: %s", path_.c_str(), std::strerror(errno));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return kept;
}

std::string KeyFileStore::describe() const {
    return "the key file " + path_;
}

bool KeyFileStore::holdsKey() const {
    return PrivateFile::isRegular(path_);
}

} // namespace vantorel
