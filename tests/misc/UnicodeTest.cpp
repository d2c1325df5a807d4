/*
 * Checks UTF-8 validation, the conversions to UTF-32 and UTF-16, the classes of code points, and
 * the version and platform texts. The UTF-32 conversions report invalid input through an empty
 * optional, while utf8ToWide throws.
 */
#include "misc/unicode.h"
#include "misc/version.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vantorel {
namespace {

TEST(UnicodeTest, ValidPrefixLengthStopsAtTheFirstInvalidSequence) {
    struct Case {
        std::string text;
        std::size_t prefix;
    };
    // The prefix is counted in bytes, so the euro sign alone gives 3. The literal "ab\xFF" "cd" is
    // split because c and d would otherwise be read as further hex digits.
    const Case cases[] = {
        {"", 0},
        {"ab\xFF" "cd", 2},
        {"plain", 5},
        {"\xE2\x82\xAC", 3},             // euro sign
        {"a\xE2\x82", 1},                // cut in the middle of a character
        {"a\xC0\xAF", 1},                // overlong form of "/"
        {"a\xED\xA0\x80", 1},            // UTF-16 surrogate
        {"\xF4\x90\x80\x80", 0},         // above U+10FFFF
        {std::string("a\0b", 3), 3},     // NUL is a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validUtf8PrefixLength(c.text), c.prefix) << c.text;
        // A text is valid exactly when its valid prefix is the whole text.
        EXPECT_EQ(isValidUtf8(c.text), c.prefix == c.text.size()) << c.text;
    }
}

TEST(UnicodeTest, Utf32RoundTripKeepsFourByteCharacters) {
    // Characters of one, two, three, four and four bytes: 14 bytes that become 5 code points.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9F\x91\x8D";
    auto wide = utf8ToUtf32(text);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, (std::u32string{U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0001F44D'}));
    auto back = utf32ToUtf8(*wide);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, text);
    EXPECT_EQ(utf32ToUtf8(U"\U0001F600\U0001F600"), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
}

TEST(UnicodeTest, InvalidInputGivesNoConversion) {
    EXPECT_FALSE(utf8ToUtf32("ab\xFF").has_value());
    // The empty text converts to an empty result, which is not the same as no result.
    EXPECT_EQ(utf8ToUtf32(""), std::u32string());
    // A lone surrogate and the first number above U+10FFFF have no UTF-8 form.
    EXPECT_FALSE(utf32ToUtf8(std::u32string(1, char32_t(0xD800))).has_value());
    EXPECT_FALSE(utf32ToUtf8(std::u32string(1, char32_t(0x110000))).has_value());
}

TEST(UnicodeTest, WideTextIsUtf16AndInvalidInputThrows) {
    EXPECT_EQ(utf8ToWide("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    // One unit for the letter and a surrogate pair for the emoji.
    EXPECT_EQ(utf8ToWide("a\xF0\x9F\x98\x80").size(), 3u);
    try {
        utf8ToWide("bad\xFF");
        FAIL() << "no exception";
    } catch (const std::range_error& error) {
        EXPECT_STREQ(error.what(), "bad conversion");
    }
}

TEST(UnicodeTest, CodePointClasses) {
    struct Case {
        std::uint32_t codePoint;
        bool control;
        bool nonCharacter;
        bool privateUse;
    };
    // The values sit on both sides of the range limits. 0xFFFE, 0x1FFFF and 0x10FFFE are among the
    // last two code points of their planes, which are non-characters, so the private use ranges of
    // the upper planes end at 0xFFFFD and 0x10FFFD. The surrogate 0xDFFF belongs to none of the
    // three classes.
    const Case cases[] = {
        {0x00, true, false, false},     {0x1F, true, false, false},     {0x20, false, false, false},
        {0x7E, false, false, false},    {0x7F, true, false, false},     {0x9F, true, false, false},
        {0xA0, false, false, false},    {0xFDCF, false, false, false},  {0xFDD0, false, true, false},
        {0xFDEF, false, true, false},   {0xFDF0, false, false, false},  {0xFFFE, false, true, false},
        {0xFFFF, false, true, false},   {0x1FFFF, false, true, false},  {0x10FFFE, false, true, false},
        {0xDFFF, false, false, false},  {0xE000, false, false, true},   {0xF8FF, false, false, true},
        {0xF900, false, false, false},  {0xF0000, false, false, true},  {0xFFFFD, false, false, true},
        {0x100000, false, false, true}, {0x10FFFD, false, false, true}, {0x1F600, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isControlCodePoint(c.codePoint), c.control) << std::hex << c.codePoint;
        EXPECT_EQ(isNonCharacter(c.codePoint), c.nonCharacter) << std::hex << c.codePoint;
        EXPECT_EQ(isPrivateUseCodePoint(c.codePoint), c.privateUse) << std::hex << c.codePoint;
    }
}

TEST(VersionTest, VersionAndPlatformTexts) {
    // Fixed text: this line has to change together with the SDK's version.
    EXPECT_EQ(getSdkVersion(), "4.6.1-10426");
    EXPECT_EQ(getPlatformName(), "Linux");
}

} // namespace
} // namespace vantorel
