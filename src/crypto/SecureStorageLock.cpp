/*
 * Holds an exclusive flock on a file in the folder for the life of the object, and carries on
 * without it when it cannot be had.
 */
#include "crypto/SecureStorageLock.h"

#include "misc/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantorel {

SecureStorageLock::SecureStorageLock(const std::string& folder) {
    const std::string path = folder + "/" + kFileName;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    int result = fd_ < 0 ? -1 : 0;
    // A signal can end the wait with EINTR, so only then is flock tried again.
    while (fd_ >= 0 && (result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        VLOG_WARNING("The secure storage lock %s cannot be taken: %s", path.c_str(), std::strerror(errno));
    }
}

SecureStorageLock::~SecureStorageLock() {
    if (fd_ >= 0) {
        ::close(fd_); // drops the lock
    }
}

} // namespace vantorel
