#pragma once

#include "communication-sdk/SecureString.h"
#include "misc/util.h"

#include <string>

namespace vantorel::test {

// The characters of a text as wiping bytes.
inline SecureBytes bytesOf(const std::string& text) {
    return SecureBytes(text.begin(), text.end());
}

// Bytes written as hexadecimal digits.
inline SecureBytes fromHex(const std::string& hex) {
    return util::getOctets(SecureString(hex));
}

// count bytes counting up from first, wrapping after 255.
inline SecureBytes sequence(std::size_t count, unsigned char first = 0) {
    SecureBytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(first + i);
    }
    return bytes;
}

} // namespace vantorel::test
