#pragma once

#include "communication-sdk/SecureString.h"

#include <optional>
#include <string>

namespace vantorel {

// Files that hold secrets or key material. They are created readable and writable by the
// user alone, never written through a symbolic link, and on the disk before a write counts
// as done; only regular files are read, so that a device or pipe in their place cannot
// block the reader. Failures are results, never exceptions.
class PrivateFile {
public:
    // The whole content; nullopt when the path is not a regular file that can be read.
    static std::optional<SecureBytes> read(const std::string& path);
    // Creates or truncates the file with mode 0600 and writes the bytes to the disk.
    static bool write(const std::string& path, const SecureBytes& content);
    // Writes the bytes to a new file named pathPrefix plus six random characters (mode
    // 0600, on the disk); its path, or "" when it cannot be made.
    static std::string writeNew(const std::string& pathPrefix, const SecureBytes& content);
    // Moves from onto to, replacing to in one step, and puts the move on the disk.
    static bool replace(const std::string& from, const std::string& to);
    // Moves from onto to unless to exists: 0, or the error number (EEXIST when it exists).
    static int moveIfAbsent(const std::string& from, const std::string& to);
    // Whether the path names a regular file (a symbolic link is not followed).
    static bool isRegular(const std::string& path);
    // Puts the folder that holds the path on the disk, and with it a rename into the folder;
    // a failure is only logged, as the rename has happened.
    static void syncFolderOf(const std::string& path);

private:
    static bool writeAll(int fd, const SecureBytes& content);
};

} // namespace vantorel
