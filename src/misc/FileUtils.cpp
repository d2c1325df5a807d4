#include "misc/FileUtils.h"

#include "misc/Helper.h"
#include "misc/log.h"
#include "misc/unicode.h"
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vantorel {

namespace {

// Paths go to the C library as they are; they must be valid UTF-8 all the same.
const char* checkedPath(const std::string& path) {
    if (!isValidUtf8(path)) {
        throw std::range_error("bad conversion");
    }
    return path.c_str();
}

// Folders get what the user's umask allows.
constexpr mode_t kFolderMode = 0777;
constexpr std::size_t kReadChunkSize = 64 * 1024;

// A descriptor for reading the file, or -1 for a missing file or a folder.
int openForReading(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends everything up to the end of the file; false (errno set) when a read fails.
bool readAll(int fd, std::string& content) {
    char chunk[kReadChunkSize];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count == 0) {
            return true;
        }
        if (count > 0) {
            content.append(chunk, static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// Writes everything; false (errno set) when a write fails.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

FILE* FileUtils::openFile(const std::string& path, const char* mode) {
    return std::fopen(checkedPath(path), mode);
}

std::ifstream FileUtils::openInputStream(const std::string& path, std::ios::openmode mode) {
    return std::ifstream(checkedPath(path), std::ios::in | mode);
}

std::ofstream FileUtils::openOutputStream(const std::string& path, std::ios::openmode mode) {
    return std::ofstream(checkedPath(path), std::ios::out | mode);
}

bool FileUtils::isDirectory(const std::string& path) {
    struct stat status {};
    return stat(checkedPath(path), &status) == 0 && S_ISDIR(status.st_mode);
}

bool FileUtils::fileExists(const std::string& path) {
    FILE* file = std::fopen(checkedPath(path), "rb");
    if (file == nullptr) {
        return false;
    }
    // Linux opens folders for reading too.
    struct stat status {};
    bool isFile = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
    std::fclose(file);
    return isFile;
}

std::int64_t FileUtils::getFileSize(const std::string& path) {
    struct stat status {};
    if (stat(checkedPath(path), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_size);
}

void FileUtils::createDirectories(const std::string& path) {
    checkedPath(path);
    std::string prefix;
    for (const std::string& part : Helper::split(path, '/', true)) {
        prefix += part + "/";
        // Fails harmlessly for folders that exist already (and for the root).
        mkdir(prefix.c_str(), kFolderMode);
    }
}

void FileUtils::createParentDirectories(const std::string& filePath) {
    checkedPath(filePath);
    const std::size_t lastSlash = filePath.rfind('/');
    createDirectories(lastSlash == std::string::npos ? std::string() : filePath.substr(0, lastSlash));
}

void FileUtils::createEmptyFile(const std::string& path) {
    checkedPath(path);
    // The folder only: a file's name may be one that the user or a sender gave it.
    const std::size_t lastSlash = path.rfind('/');
    VLOG(1, "Create empty file in '%s'", path.substr(0, lastSlash == std::string::npos ? 0 : lastSlash).c_str());
    createParentDirectories(path);
    std::ofstream(path, std::ios::out | std::ios::binary | std::ios::trunc).close();
}

std::string FileUtils::readFile(const std::string& path) {
    // Plain descriptor reads: a stream would throw from inside its iterator when a read
    // fails (a folder, an I/O error), and callers run on SDK threads.
    const int fd = openForReading(checkedPath(path));
    if (fd < 0) {
        VLOG_ERROR("%s: does not exist", path.c_str());
        return "";
    }
    std::string content;
    const int readError = readAll(fd, content) ? 0 : errno;
    ::close(fd);
    if (readError != 0) {
        VLOG_ERROR("%s: reading failed (%s)", path.c_str(), std::strerror(readError));
        return "";
    }
    return content;
}

bool FileUtils::writeFile(const std::string& path, const std::string& content) {
    return writeBytes(path, content.data(), content.size());
}

bool FileUtils::writeFile(const std::string& path, const SecureBytes& content) {
    return writeBytes(path, reinterpret_cast<const char*>(content.data()), content.size());
}

bool FileUtils::writeBytes(const std::string& path, const char* data, std::size_t size) {
    std::ofstream out(checkedPath(path), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    return true;
}

bool FileUtils::writeFileAtomically(const std::string& path, std::string_view content) {
    std::string temporary = std::string(checkedPath(path)) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        VLOG_ERROR("%s: cannot create a file beside it (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat existing {};
    bool written = (stat(path.c_str(), &existing) != 0 || fchmod(fd, existing.st_mode & 07777) == 0) &&
                   writeAll(fd, content.data(), content.size()) && fsync(fd) == 0;
    int writeError = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        VLOG_ERROR("%s: writing failed (%s)", temporary.c_str(), std::strerror(writeError));
    }
    if (!written || replaceFile(temporary, path) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Without this a power loss could bring the old file back, beside files written after it.
    PrivateFile::syncFolderOf(path);
    return true;
}

void FileUtils::duplicateFile(const std::string& sourcePath, const std::string& targetPath) {
    checkedPath(sourcePath);
    createEmptyFile(targetPath);
    std::ifstream in(sourcePath, std::ios::in | std::ios::binary);
    std::ofstream out(targetPath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (in && in.peek() != std::ifstream::traits_type::eof()) {
        out << in.rdbuf();
    }
    VLOG(1, "File duplication DONE");
}

int FileUtils::renameFile(const std::string& oldPath, const std::string& newPath) {
    // Like the Windows rename, an existing target is an error and is left alone.
    int result = renameat2(AT_FDCWD, checkedPath(oldPath), AT_FDCWD, checkedPath(newPath), RENAME_NOREPLACE);
    if (result != 0) {
        VLOG_ERROR("ERROR: Renaming of file %s to %s", oldPath.c_str(), newPath.c_str());
    }
    return result;
}

int FileUtils::replaceFile(const std::string& sourcePath, const std::string& targetPath) {
    const int result = std::rename(checkedPath(sourcePath), checkedPath(targetPath));
    if (result != 0) {
        VLOG_ERROR("ERROR: Replacing of file %s by %s (%s)", targetPath.c_str(), sourcePath.c_str(),
                   std::strerror(errno));
    }
    return result;
}

bool FileUtils::deleteFile(const std::string& path) {
    const char* name = checkedPath(path);
    // A file that exists but cannot be read must still be deleted, so existence is
    // decided by the directory entry and the removal itself, not by opening the file.
    struct stat status {};
    bool isFolder = lstat(name, &status) == 0 && S_ISDIR(status.st_mode);
    if (!isFolder && unlink(name) == 0) {
        VLOG(1, "File deleted: %s", name);
        return true;
    }
    if (isFolder || errno == ENOENT || errno == ENOTDIR) {
        VLOG(1, "File not deleted as it does not exist: %s", name);
        return true;
    }
    VLOG_ERROR("File deletion failed (%s)", name);
    return false;
}

} // namespace vantorel
