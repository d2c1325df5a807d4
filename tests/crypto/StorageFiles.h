#pragma once

#include "communication-sdk/SecureString.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>

namespace vantorel::test {

// The names of the entries of a folder.
inline std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

inline SecureBytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SecureBytes(content.begin(), content.end());
}

inline void writeBytes(const std::string& path, const SecureBytes& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

// The permission bits of the file.
inline unsigned modeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// The bytes from..to of the content (to defaults to the end).
inline SecureBytes slice(const SecureBytes& content, std::size_t from, std::size_t to = std::string::npos) {
    return SecureBytes(content.begin() + static_cast<std::ptrdiff_t>(from),
                       to == std::string::npos ? content.end()
                                               : content.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace vantorel::test
