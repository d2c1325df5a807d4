#pragma once

// Checks and conversions of UTF-8 text and code-point classes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// UTF-16, the platform's form of wide file names. Throws std::range_error
// ("bad conversion") when the input is not valid UTF-8.
std::u16string utf8ToWide(std::string_view text);

// Empty when the input is not valid UTF-8.
std::optional<std::u32string> utf8ToUtf32(std::string_view text);
// Empty when the input holds a surrogate or a value above U+10FFFF.
std::optional<std::string> utf32ToUtf8(std::u32string_view text);

bool isValidUtf8(std::string_view text);
// Number of bytes before the first invalid sequence, the full length when valid.
std::size_t validUtf8PrefixLength(std::string_view text);

// C0 controls, DEL and C1 controls.
bool isControlCodePoint(std::uint32_t codePoint);
// U+FDD0..U+FDEF and every code point ending in FFFE or FFFF.
bool isNonCharacter(std::uint32_t codePoint);
// The three private use areas.
bool isPrivateUseCodePoint(std::uint32_t codePoint);

} // namespace vantorel
