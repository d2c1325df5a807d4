#pragma once

#include <string>
#include <vector>

namespace vantorel {

// One item of the secure storage: its three key texts and the paths of its files in the
// storage's folder.
//
// A file's name is its prefix ("secret_", "secure_" or "unencrypted_") followed by key3,
// key2 and key1, each encoded and joined by "_". In the encoding letters, digits, "." and
// "-" stand for themselves and every other byte for "%" and its two upper-case hexadecimal
// digits. So a key text (the account is a device key that the server chose) can neither
// reach outside the folder nor make two items share a file. "~" is never part of an item's
// name: a write fills a file named after the item's file, "~" and characters of its own,
// before it replaces the item's file, so that two writers never share a temporary file.
class SecureStorageItem {
public:
    enum class File { Secret, Secure, Unencrypted };

    SecureStorageItem(const std::string& folder, const std::string& key1, const std::string& key2,
                      const std::string& key3);

    const std::string& key1() const { return key1_; }
    const std::string& key2() const { return key2_; }
    const std::string& key3() const { return key3_; }

    std::string path(File file) const;
    // The start of the names of the file's temporary files.
    std::string temporaryPrefix(File file) const;
    // The temporary files of the file that exist now, in name order.
    std::vector<std::string> temporaries(File file) const;

    static std::string encode(const std::string& key);

private:
    std::string key1_;
    std::string key2_;
    std::string key3_;
    std::string folder_;
    std::string name_;
};

} // namespace vantorel
