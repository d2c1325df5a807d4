#include "communication-sdk/PostFormValue.h"

#include <gtest/gtest.h>
#include <string>

namespace vantorel {
namespace {

struct KindCase {
    int kind;
    std::string text;
    bool empty, data, file;
    std::string dataBytes, filePath, asString;
};

TEST(PostFormValue, KindAndTextFillTheMatchingFieldOnly) {
    const KindCase cases[] = {
        {PostFormValue::Empty, "ignored", true, false, false, "", "", ""},
        {PostFormValue::Data, "value", false, true, false, "value", "", "value"},
        {PostFormValue::File, "/var/log/call.gz", false, false, true, "", "/var/log/call.gz", "/var/log/call.gz"},
        {PostFormValue::File, "", false, false, true, "", "", ""},
        {7, "anything", false, false, false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " text " + c.text);
        const PostFormValue value(c.kind, c.text);
        EXPECT_EQ(value.getKind(), c.kind);
        EXPECT_EQ(value.isEmpty(), c.empty);
        EXPECT_EQ(value.isData(), c.data);
        EXPECT_EQ(value.isFile(), c.file);
        EXPECT_EQ(std::string(value.getData().data(), value.getData().size()), c.dataBytes);
        EXPECT_EQ(value.getFilePath(), c.filePath);
        EXPECT_EQ(value.toString(), c.asString);
    }
}

TEST(PostFormValue, InMemoryFormsAreDataValues) {
    EXPECT_EQ(PostFormValue(SecureBytes{'a', 'b'}).toString(), "ab");
    EXPECT_EQ(PostFormValue(SecureString("pem")).toString(), "pem");
    EXPECT_EQ(PostFormValue(std::string("text")).toString(), "text");
    EXPECT_EQ(PostFormValue("chars").toString(), "chars");
    EXPECT_TRUE(PostFormValue("chars").isData());
}

// Form data is sent byte for byte: a trailing NUL of binary data is part of the value.
TEST(PostFormValue, BinaryDataKeepsATrailingNulByte) {
    const SecureBytes bytes{0x01, 0x00, 0x02, 0x00};
    const PostFormValue value(bytes);
    EXPECT_EQ(value.getData().size(), 4u);
    EXPECT_EQ(value.toString(), std::string("\x01\x00\x02\x00", 4));
    EXPECT_EQ(PostFormValue(PostFormValue::Data, std::string("x\0", 2)).toString().size(), 2u);
}

} // namespace
} // namespace vantorel
