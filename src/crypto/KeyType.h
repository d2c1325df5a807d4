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
    // The TLS key of the certificate that a renewal replaces, kept until the new
    // certificate is in every place that holds one.
    KeyTypePreviousTlsPrivateKey = 6,
    // The server share made at the first start, kept beside the temporary local share until
    // the device's account is known: its own slot is named after the account.
    KeyTypeTempServerDbKey = 7,
};

} // namespace vantorel
