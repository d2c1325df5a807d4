#include "misc/safeFileName.h"

#include <filesystem>

namespace vantorel {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The text after the last separator of either kind.
std::string lastComponent(const std::string& name) {
    const auto separator = name.find_last_of("/\\");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

} // namespace

std::string safeFileName(const std::string& name, const std::string& fallback) {
    std::string cleaned;
    for (const char c : lastComponent(name)) {
        if (!isControl(static_cast<unsigned char>(c)) && !isSeparator(c)) {
            cleaned.push_back(c);
        }
    }
    // Removing control characters can join dots into a new "..": drop every such run at
    // the start, and the trailing dots and blanks that some file systems ignore.
    while (cleaned.starts_with("..")) {
        cleaned.erase(0, 2);
    }
    while (!cleaned.empty() && (cleaned.back() == '.' || cleaned.back() == ' ')) {
        cleaned.pop_back();
    }
    if (cleaned.empty() || pathInsideFolder("folder", cleaned).empty()) {
        return fallback;
    }
    return cleaned;
}

std::string pathInsideFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty()) {
        return {};
    }
    std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
    if (!base.has_filename() && base != base.root_path()) {
        // "folder/" names the same folder as "folder".
        base = base.parent_path();
    }
    const std::filesystem::path joined = (base / name).lexically_normal();
    const std::filesystem::path entry = joined.filename();
    if (joined.parent_path() != base || entry.empty() || entry == "." || entry == "..") {
        return {};
    }
    return joined.string();
}

} // namespace vantorel
