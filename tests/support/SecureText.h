#pragma once

#include "communication-sdk/SecureString.h"

#include <string>

namespace vantorel::test {

// The characters of a secure text as a plain string (NULs inside included), for comparing
// in assertions.
inline std::string plain(const SecureString& text) {
    return std::string(text.begin(), text.end());
}

} // namespace vantorel::test
