#pragma once

// The text operations that the fuzzy matcher needs of a text type: decoding into code
// points, lower-casing, the blank test and splitting a search text into tokens.

#include <string>
#include <vector>

namespace vantorel {

template <typename Text>
struct FuzzyAdapter;

// UTF-8 text. Decoding never fails: a malformed sequence becomes U+FFFD, and a sequence
// cut off by the end of the text ends the text. Case and blanks are those of ASCII, so
// the result does not depend on the process locale.
template <>
struct FuzzyAdapter<std::string> {
    using CodePoint = char32_t;

    static constexpr CodePoint kReplacement = 0xFFFD;

    static std::vector<CodePoint> toCodePoints(const std::string& text);
    // A to Z become a to z; every other code point stays as it is.
    static CodePoint toLower(CodePoint codePoint) {
        return codePoint >= 'A' && codePoint <= 'Z' ? codePoint - 'A' + 'a' : codePoint;
    }
    // Blank, tab, line feed, vertical tab, form feed and carriage return.
    static bool isSpace(CodePoint codePoint) {
        return codePoint == ' ' || (codePoint >= '\t' && codePoint <= '\r');
    }
    // Splits at blanks (0x20 only); each token keeps the blanks that follow it, a leading
    // run of blanks is a token of its own, and the last token is there even when empty.
    static std::vector<std::string> split(const std::string& text);
};

} // namespace vantorel
