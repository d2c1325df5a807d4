#pragma once

// Base64 with the standard alphabet and padding, without line breaks, into buffers of the
// exact size. Failures give an empty result and an error line.

#include "communication-sdk/SecureString.h"

#include <cstddef>
#include <string>

namespace vantorel {

SecureString base64Encode(const SecureBytes& bytes);

SecureBytes base64Decode(const SecureString& text);
SecureBytes base64Decode(const SecureBytes& text);
SecureBytes base64Decode(const std::string& text);

// Characters of the encoded form plus one for a terminating NUL; 0 for no bytes.
std::size_t base64SizeEncoded(const SecureBytes& bytes);
std::size_t base64SizeEncoded(const SecureString& bytes);
std::size_t base64SizeEncoded(const std::string& bytes);

// The exact number of decoded bytes; 0 (with an error line) for a character outside the
// alphabet or misplaced padding.
std::size_t base64SizeDecoded(const SecureBytes& text);
std::size_t base64SizeDecoded(const SecureString& text);
std::size_t base64SizeDecoded(const std::string& text);

} // namespace vantorel
