#pragma once

#include <string>

namespace vantorel {

// Serialises the item operations of every secure storage over one folder, in this process
// and in any other: an exclusive flock on the file "secure_storage.lock" in the folder, held
// from construction to destruction. Each object opens the file itself, so two storage
// objects of one process exclude each other too. When the file cannot be opened (a folder
// that is gone or read-only) the operation goes on unlocked, with a warning.
class SecureStorageLock {
public:
    explicit SecureStorageLock(const std::string& folder);
    ~SecureStorageLock();
    SecureStorageLock(const SecureStorageLock&) = delete;
    SecureStorageLock& operator=(const SecureStorageLock&) = delete;

    static constexpr char kFileName[] = "secure_storage.lock";

private:
    int fd_ = -1;
};

} // namespace vantorel
