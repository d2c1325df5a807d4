#pragma once

#include "communication-sdk/SecureString.h"

#include <optional>
#include <string>

namespace vantorel {

// The bytes an attempt sends as its body, and the content type they declare themselves
// (empty: the request's own headers say it).
struct RequestBody {
    SecureBytes bytes;
    std::string contentType;

    // The whole content of a file, or nothing when it cannot be read.
    static std::optional<SecureBytes> readFile(const std::string& path);
};

} // namespace vantorel
