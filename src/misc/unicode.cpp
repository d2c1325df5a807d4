#include "misc/unicode.h"

#include <utf8.h>

#include <iterator>
#include <stdexcept>

namespace vantorel {

std::u16string utf8ToWide(std::string_view text) {
    std::u16string wide;
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(wide));
    } catch (const utf8::exception&) {
        throw std::range_error("bad conversion");
    }
    return wide;
}

std::optional<std::u32string> utf8ToUtf32(std::string_view text) {
    if (!isValidUtf8(text)) {
        return std::nullopt;
    }
    std::u32string result;
    result.reserve(text.size());
    utf8::unchecked::utf8to32(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

std::optional<std::string> utf32ToUtf8(std::u32string_view text) {
    std::string result;
    result.reserve(text.size() * 4);
    try {
        utf8::utf32to8(text.begin(), text.end(), std::back_inserter(result));
    } catch (const utf8::exception&) {
        return std::nullopt;
    }
    return result;
}

bool isValidUtf8(std::string_view text) {
    return validUtf8PrefixLength(text) == text.size();
}

std::size_t validUtf8PrefixLength(std::string_view text) {
    return static_cast<std::size_t>(utf8::find_invalid(text.begin(), text.end()) - text.begin());
}

bool isControlCodePoint(std::uint32_t codePoint) {
    return codePoint <= 0x1F || (codePoint >= 0x7F && codePoint <= 0x9F);
}

bool isNonCharacter(std::uint32_t codePoint) {
    return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE;
}

bool isPrivateUseCodePoint(std::uint32_t codePoint) {
    return (codePoint >= 0xE000 && codePoint <= 0xF8FF) || (codePoint >= 0xF0000 && codePoint <= 0xFFFFD) ||
           (codePoint >= 0x100000 && codePoint <= 0x10FFFD);
}

} // namespace vantorel
