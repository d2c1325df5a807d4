#pragma once

// The result of an operation of the secure storage.

#include <cstdint>

namespace vantorel {

enum SecureStorageResult : int32_t {
    SecureStorageResultOK = 0,
    SecureStorageResultDeleteFailed = 1,
    SecureStorageResultAddFailed = 2,
    SecureStorageResultItemNotFound = 3,
    SecureStorageResultOutOfMemory = 4,
    SecureStorageResultOSError = 5,
    SecureStorageResultDuplicateItem = 6,
    SecureStorageResultJniError = 7,
};

} // namespace vantorel
