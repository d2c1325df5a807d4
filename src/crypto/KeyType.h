#pragma once

// The kinds of key kept in the secure storage.

#include <cstdint>

namespace vantorel {

enum KeyType : int32_t {
    KeyTypeTempLocalDbKey = 0,
    KeyTypeLocalDbKey = 1,
    KeyTypeServerDbKey = 2,
    KeyTypeTlsPrivateKey = 3,
    KeyTypePushMessageKey = 4,
    KeyTypeQpvTlsPrivateKey = 5,
};

} // namespace vantorel
