#include "crypto/Base64.h"

#include "Bytes.h"
#include "LogLines.h"
#include "SecureText.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using test::bytesOf;
using test::plain;

class Base64Test : public test::LoggedTest {};

TEST_F(Base64Test, EncodesAndDecodesTheStandardVectors) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {{"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plain(base64Encode(bytesOf(c.bytes))), c.text);
        EXPECT_EQ(base64Decode(c.text), bytesOf(c.bytes));
        EXPECT_EQ(base64Decode(SecureString(c.text)), bytesOf(c.bytes));
        EXPECT_EQ(base64Decode(bytesOf(c.text)), bytesOf(c.bytes));
        EXPECT_EQ(base64SizeEncoded(c.bytes), c.text.size() + 1); // and the NUL
        EXPECT_EQ(base64SizeEncoded(SecureString(c.bytes)), c.text.size() + 1);
        EXPECT_EQ(base64SizeDecoded(c.text), c.bytes.size());
        EXPECT_EQ(base64SizeDecoded(SecureString(c.text)), c.bytes.size());
    }
    EXPECT_TRUE(log.all().empty());
}

TEST_F(Base64Test, EveryByteValueRoundTrips) {
    const SecureBytes bytes = test::sequence(256);
    const SecureString text = base64Encode(bytes);
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(base64Decode(text), bytes);
}

TEST_F(Base64Test, ThreeBytesNeedFourCharactersAndTheTerminator) {
    EXPECT_EQ(base64SizeEncoded(bytesOf("abc")), 5u);
    EXPECT_EQ(base64Encode(bytesOf("abc")).size(), 4u);
}

TEST_F(Base64Test, EncodingNothingGivesAnEmptyTextAndAnErrorLine) {
    EXPECT_EQ(base64SizeEncoded(SecureBytes()), 0u);
    EXPECT_TRUE(base64Encode(SecureBytes()).empty());
    EXPECT_TRUE(log.has("base64Encode ret:0 wrt:1 out.size():0"));
}

TEST_F(Base64Test, DecodingAnEmptyTextGivesNothingQuietly) {
    EXPECT_TRUE(base64Decode(std::string()).empty());
    EXPECT_TRUE(log.all().empty());
}

TEST_F(Base64Test, TextsOutsideTheAlphabetDecodeToNothingWithOneLine) {
    for (const std::string text : {"Zm9v!mFy", "Zg==Zg==", "Zm9 vYmFy\x01"}) {
        SCOPED_TRACE(text);
        log.clear();
        EXPECT_EQ(base64SizeDecoded(text), 0u);
        EXPECT_TRUE(base64Decode(text).empty());
        EXPECT_EQ(log.count("base64SizeDecoded ret:-44"), 2u); // once per call
        EXPECT_EQ(log.all().size(), 2u);
    }
}

} // namespace
} // namespace vantorel
