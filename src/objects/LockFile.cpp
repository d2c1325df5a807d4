#include "objects/LockFile.h"

#include "misc/FileUtils.h"
#include "misc/enumNames.h"
#include "misc/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace vantorel {

namespace {

// The lock paths this process holds. A second lock on a held path must fail before the
// file is even touched, and taking or releasing a lock is serialised so that two
// engines constructed at the same moment cannot both succeed.
struct HeldLocks {
    std::mutex mutex;
    std::set<std::string> paths;
};

HeldLocks& heldLocks() {
    static HeldLocks locks;
    return locks;
}

// flock, unlike fcntl record locks, belongs to the open file description: a second
// descriptor in the same process conflicts with it, and closing some other descriptor
// of the file does not drop it.
int lockExclusively(const std::string& path) {
    // Storage paths reach the SDK with "/" separators. A backslash means a path written
    // with the other separator; such a lock name is refused, as on the platforms whose
    // lock names may not hold one, so that no storage can be locked under a second spelling.
    if (path.find('\\') != std::string::npos) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        VLOG_WARNING("Cannot open lock file %s: %s", path.c_str(), std::strerror(errno));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LockFile::LockFile(const std::string& path, CoreType coreType)
    : lockPath_(path + "/" + coreTypeToString(coreType)) {
    VLOG(1, "LockFile(%s, %s)", path.c_str(), coreTypeToString(coreType));
    FileUtils::createParentDirectories(lockPath_);
    if (!acquire()) {
        VLOG_ERROR("Lock file was not acquired. Some other Messenger object is already running. Exit to prevent "
                   "database corruption.");
        throw std::runtime_error("Multiple instances running");
    }
    try {
        detectCrash();
    } catch (...) {
        // No destructor runs for a constructor that throws: give the lock back here.
        std::lock_guard<std::mutex> guard(heldLocks().mutex);
        release();
        throw;
    }
}

LockFile::~LockFile() {
    std::lock_guard<std::mutex> guard(heldLocks().mutex);
    VLOG(1, "~LockFile");
    FileUtils::deleteFile(runningFilePath());
    release();
}

bool LockFile::acquire() {
    auto& locks = heldLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    if (locks.paths.count(lockPath_) != 0) {
        return false;
    }
    lockFd_ = lockExclusively(lockPath_);
    if (lockFd_ < 0) {
        return false;
    }
    locks.paths.insert(lockPath_);
    return true;
}

void LockFile::release() {
    heldLocks().paths.erase(lockPath_);
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void LockFile::detectCrash() const {
    const std::string runningFile = runningFilePath();
    if (FileUtils::fileExists(runningFile)) {
        VLOG_WARNING("It seems last run ended in a crash. At least Communication SDK was not properly shut down.");
    } else {
        VLOG(1, "Create crash detection file at %s", runningFile.c_str());
        FileUtils::createEmptyFile(runningFile);
    }
}

std::string LockFile::runningFilePath() const {
    return lockPath_ + ".running";
}

} // namespace vantorel
