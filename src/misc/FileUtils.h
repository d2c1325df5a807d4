#pragma once

#include "communication-sdk/SecureString.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ios>
#include <string>
#include <string_view>

namespace vantorel {

// The one place where the SDK opens, creates, copies, renames, deletes and measures
// files. Paths are UTF-8 with "/" separators; every function throws std::range_error
// ("bad conversion") for a path that is not valid UTF-8 and otherwise reports failures
// only through its result and the log.
class FileUtils {
public:
    // The C library's handle, or null.
    static FILE* openFile(const std::string& path, const char* mode);
    static std::ifstream openInputStream(const std::string& path, std::ios::openmode mode);
    static std::ofstream openOutputStream(const std::string& path, std::ios::openmode mode);

    static bool isDirectory(const std::string& path);
    // Whether the path can be opened as a file for reading (a directory cannot).
    static bool fileExists(const std::string& path);
    // Bytes, -1 when the status cannot be read. Sizes of 2 GiB and more are exact.
    static std::int64_t getFileSize(const std::string& path);

    // Creates every missing folder along the path.
    static void createDirectories(const std::string& path);
    // Creates the folders that lead to the file.
    static void createParentDirectories(const std::string& filePath);
    // Creates the parent folders, then creates or truncates the file to length 0.
    static void createEmptyFile(const std::string& path);

    // The whole content; "" when the file cannot be opened.
    static std::string readFile(const std::string& path);
    // Replaces the content; false when the file cannot be opened.
    static bool writeFile(const std::string& path, const std::string& content);
    static bool writeFile(const std::string& path, const SecureBytes& content);
    // Replaces the content all at once: the content goes to a new file beside the path, is
    // flushed to the disk and renamed over the path, and the folder is flushed, so that a
    // failure at any step leaves the old content whole (and no temporary file). A file that exists keeps its mode; a
    // new one is readable by the user alone.
    static bool writeFileAtomically(const std::string& path, std::string_view content);
    // Copies the content into a new or truncated target (empty when the source cannot be
    // read).
    static void duplicateFile(const std::string& sourcePath, const std::string& targetPath);
    // 0 on success. Never replaces an existing target.
    static int renameFile(const std::string& oldPath, const std::string& newPath);
    // 0 on success. Puts the file in the target's place in one step, replacing it.
    static int replaceFile(const std::string& sourcePath, const std::string& targetPath);
    // False only when an existing file could not be deleted.
    static bool deleteFile(const std::string& path);

private:
    static bool writeBytes(const std::string& path, const char* data, std::size_t size);
};

} // namespace vantorel
