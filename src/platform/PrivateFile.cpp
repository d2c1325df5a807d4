#include "platform/PrivateFile.h"

#include "misc/log.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorel {
namespace {

constexpr mode_t kUserOnly = 0600;

// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closing can report a write that failed late; the result says so.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::optional<SecureBytes> PrivateFile::read(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    SecureBytes content(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t count = ::read(file.get(), content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt; // an error, or the file shrank while it was read
        }
        done += static_cast<std::size_t>(count);
    }
    return content;
}

bool PrivateFile::write(const std::string& path, const SecureBytes& content) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kUserOnly));
    // An older file of that name may have been made with a wider mode.
    return file.valid() && ::fchmod(file.get(), kUserOnly) == 0 && writeAll(file.get(), content) &&
           file.close();
}

std::string PrivateFile::writeNew(const std::string& pathPrefix, const SecureBytes& content) {
    std::string name = pathPrefix + "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkostemp creates the file with mode 0600.
    Descriptor file(::mkostemp(buffer.data(), O_CLOEXEC));
    if (!file.valid()) {
        return "";
    }
    name = buffer.data();
    if (!writeAll(file.get(), content) || !file.close()) {
        ::unlink(name.c_str());
        return "";
    }
    return name;
}

bool PrivateFile::replace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    syncFolderOf(to);
    return true;
}

int PrivateFile::moveIfAbsent(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return errno;
    }
    syncFolderOf(to);
    return 0;
}

bool PrivateFile::isRegular(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool PrivateFile::writeAll(int fd, const SecureBytes& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return ::fsync(fd) == 0;
}

// A rename is on the disk only once its folder is; without this a crash could bring back
// the old name. The rename itself has happened, so a failure here only weakens that.
void PrivateFile::syncFolderOf(const std::string& path) {
    const std::string folderPath = folderOf(path);
    Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::fsync(folder.get()) != 0) {
        VLOG_WARNING("Could not flush the folder %s to the disk", folderPath.c_str());
    }
}

} // namespace vantorel
