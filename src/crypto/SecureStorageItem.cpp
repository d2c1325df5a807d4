/*
 * Turns three key texts into file names that cannot collide or leave the folder, and finds the
 * temporary files left beside them. The constructor builds the shared name once; each path adds a
 * prefix for the kind of file, and temporary names add a mark that encoded keys cannot contain.
 */
#include "crypto/SecureStorageItem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vantorel {
namespace {

constexpr char kSeparator = '_';
constexpr char kTemporaryMark = '~';

// Excludes "_", "~", "%" and "/", so those are always encoded: "a_b" becomes "a%5Fb" and cannot be
// taken for two joined keys.
bool standsForItself(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '-';
}

// In the order of SecureStorageItem::File.
constexpr const char* kPrefixes[] = {"secret_", "secure_", "unencrypted_"};

} // namespace

SecureStorageItem::SecureStorageItem(const std::string& folder, const std::string& key1,
                                     const std::string& key2, const std::string& key3)
    : key1_(key1), key2_(key2), key3_(key3), folder_(folder),
      name_(encode(key3) + kSeparator + encode(key2) + kSeparator + encode(key1)) {}

std::string SecureStorageItem::path(File file) const {
    return folder_ + "/" + kPrefixes[static_cast<int>(file)] + name_;
}

std::string SecureStorageItem::temporaryPrefix(File file) const {
    return path(file) + kTemporaryMark;
}

std::vector<std::string> SecureStorageItem::temporaries(File file) const {
    const std::string prefix = std::string(kPrefixes[static_cast<int>(file)]) + name_ + kTemporaryMark;
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be listed gives an empty result, and an error on the way ends the
    // search with what was found so far.
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(folder_ + "/" + name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string SecureStorageItem::encode(const std::string& key) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : key) {
        const auto byte = static_cast<unsigned char>(character);
        if (standsForItself(byte)) {
            encoded += character;
        } else {
            encoded += '%';
            // The high half comes first: byte 0xE9 gives "%E9".
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace vantorel
