// The UTF-8 text operations of the fuzzy matcher: decoding with replacement characters,
// lower-casing, the blank test and splitting a search text into tokens.

#include "handlers/directory/FuzzyAdapter.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

using Adapter = FuzzyAdapter<std::string>;
using ::testing::ElementsAreArray;

// U+FFFD, the code point expected in place of bytes that do not decode.
constexpr char32_t kReplacement = 0xFFFD;

// One replacement stands for a whole malformed sequence, not for each byte: E0 80 AF gives one.
// The byte that breaks a sequence is used up with it, so C3 41 62 gives a replacement and b, and
// the 41 is lost. Only the form is checked: D800 and 110000 come through, so a result may hold
// values that are not valid Unicode characters.
TEST(FuzzyAdapterTest, DecodingReplacesMalformedSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<char32_t> codePoints;
    };
    // Some literals are cut in two because a hex escape takes in every hex digit that follows, and
    // a and b are hex digits. The NUL row passes its length, 3, or the string would end at the
    // NUL.
    const Case cases[] = {
        {"ASCII", "Ab", {U'A', U'b'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"overlong two bytes", "\xC0\x80", {kReplacement}},
        {"overlong three bytes", "\xE0\x80\xAF", {kReplacement}},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", {kReplacement}},
        {"broken sequence takes the breaking byte",
         "\xC3\x41"
         "b",
         {kReplacement, U'b'}},
        {"lone continuation byte",
         "\x80"
         "a",
         {kReplacement, U'a'}},
        {"lead bytes F8 to FF",
         "\xF8\xFF"
         "a",
         {kReplacement, kReplacement, U'a'}},
        {"truncated at the end drops the rest", "a\xE2\x82", {U'a', kReplacement}},
        {"truncated four bytes", "\xF0\x9F\x98", {kReplacement}},
        {"surrogates pass", "\xED\xA0\x80", {0xD800}},
        {"above U+10FFFF passes", "\xF4\x90\x80\x80", {0x110000}},
        {"NUL is a code point", std::string("a\0b", 3), {U'a', 0, U'b'}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(Adapter::toCodePoints(c.bytes), ElementsAreArray(c.codePoints));
    }
}

TEST(FuzzyAdapterTest, OnlyAsciiLettersChangeCaseAndOnlyAsciiWhiteSpaceIsBlank) {
    EXPECT_EQ(Adapter::toLower(U'A'), U'a');
    EXPECT_EQ(Adapter::toLower(U'Z'), U'z');
    // @ and [ are the neighbours of A and Z, so a range one too wide fails here. U+00C9 has a
    // lower-case form but must stay as it is.
    for (const char32_t unchanged :
         {U'a', U'@', U'[', U'0', char32_t(0xC9), char32_t(0x100), char32_t(0x1F600)}) {
        EXPECT_EQ(Adapter::toLower(unchanged), unchanged);
    }
    for (const char32_t blank : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r'}) {
        EXPECT_TRUE(Adapter::isSpace(blank)) << static_cast<int>(blank);
    }
    // 0x1F lies just below the space; A0, 85 and 2003 are white space in Unicode, yet do not count
    // here.
    for (const char32_t other :
         {char32_t(0), U'a', U'\x1F', char32_t(0xA0), char32_t(0x85), char32_t(0x2003)}) {
        EXPECT_FALSE(Adapter::isSpace(other)) << static_cast<int>(other);
    }
}

// The tokens joined together give the text back, blanks included. Leading blanks form a token of
// their own, and an empty text gives one empty token rather than none.
TEST(FuzzyAdapterTest, SplitKeepsTheBlanksAfterEachWord) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // A cut falls after the last space of a run: the second text is cut at offsets 7 and 13.
    const Case cases[] = {
        {"john smith", {"john ", "smith"}},
        {"john   smith x", {"john   ", "smith ", "x"}},
        {"  john", {"  ", "john"}},
        {"john  ", {"john  "}},
        {"   ", {"   "}},
        {"", {""}},
        {"a\tb", {"a\tb"}}, // only 0x20 splits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(Adapter::split(c.text), ElementsAreArray(c.tokens));
    }
}

} // namespace
} // namespace vantorel
