#include "crypto/SecureStorageItem.h"

namespace vantorel {
namespace {

constexpr char kSeparator = '_';
constexpr char kTemporarySuffix[] = "~new";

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

std::string SecureStorageItem::temporaryPath(File file) const {
    return path(file) + kTemporarySuffix;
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
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace vantorel
