#include "crypto/MobilePush.h"

#include "Bytes.h"
#include "LogLines.h"
#include "SecretServiceSession.h"
#include "SecureText.h"
#include "TempDir.h"
#include "crypto/AesCfb.h"
#include "crypto/Base64.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "platform/KeyFileStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantorel {
namespace {

using nlohmann::json;
using test::plain;

class MobilePushTest : public test::LoggedTest {
protected:
    // The payload that the server sends for this content.
    std::string payload(const std::string& content, const std::string& version = "1") const {
        const SecureBytes ciphertext = AesCfb().encrypt(test::bytesOf(content), iv, key);
        return json{{"encrypted-data", plain(base64Encode(ciphertext))},
                    {"initialization-vector", plain(base64Encode(iv))},
                    {"encryption-version", version},
                    {"something-else", 42}}
            .dump();
    }

    std::string decrypted(const std::string& text) const {
        return pushMessageText(decryptPushPayload(text, key));
    }

    const SecureBytes key = test::sequence(32, 40);
    const SecureBytes iv = test::sequence(16, 90);
};

TEST_F(MobilePushTest, ContentsRoundTripWithoutTheirZeroPadding) {
    const struct {
        std::string content;
        std::string text;
    } cases[] = {
        {R"({"title":"New message"})", R"({"title":"New message"})"},
        {"count ends in 100", "count ends in 100"},
        {"0000", "0000"},
        {std::string("padded\0\0\0\0\0\0\0\0\0\0", 16), "padded"},
        {std::string("10\0\0", 4), "10"},
        {std::string("in\0side", 7), std::string("in\0side", 7)},
        {std::string("\0\0\0", 3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decrypted(payload(c.content)), c.text);
    }
    EXPECT_TRUE(log.all().empty());
}

TEST_F(MobilePushTest, OnlyVersionOneIsRead) {
    EXPECT_TRUE(decryptPushPayload(payload("content", "2"), key).empty());
    EXPECT_TRUE(log.has("Version is not supported: 2"));
    EXPECT_TRUE(log.has("JSON validation failed with value: 1"));
}

TEST_F(MobilePushTest, TheIvTextMustHave24Characters) {
    json message = json::parse(payload("content"));
    message["initialization-vector"] = "AAAAAAAAAAAAAAAA";
    EXPECT_EQ(validatePushPayload(message), 1);
    EXPECT_TRUE(decryptPushPayload(message.dump(), key).empty());
    EXPECT_TRUE(log.has("Base64 encoded IV should be 24 bytes in JSON object but is: 16"));
}

TEST_F(MobilePushTest, MissingMembersAreNamed) {
    json message = json::parse(payload("content"));
    EXPECT_EQ(validatePushPayload(message), 0);
    message.erase("encryption-version");
    EXPECT_EQ(validatePushPayload(message), 1);
    EXPECT_TRUE(log.has("Missing field(s) in JSON object:   encryption-version"));

    log.clear();
    message["encrypted-data"] = 17;        // not a text
    message["initialization-vector"] = ""; // empty
    message["encryption-version"] = "1";
    EXPECT_EQ(validatePushPayload(message), 1);
    EXPECT_TRUE(log.has("Missing field(s) in JSON object: encrypted-data initialization-vector "));
}

TEST_F(MobilePushTest, TextThatIsNotAJsonObjectGivesNothing) {
    EXPECT_TRUE(decryptPushPayload("not json", key).empty());
    const std::vector<std::string> lines = log.all();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("parse error"), std::string::npos);
    EXPECT_TRUE(
        log.has("Missing field(s) in JSON object: encrypted-data initialization-vector encryption-version"));
    EXPECT_TRUE(log.has("JSON validation failed with value: 1"));

    for (const std::string text : {"[1,2,3]", "\"text\"", "null", "{}", "79729971e886", "{\"a\":1e999}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(decryptPushPayload(text, key).empty());
    }
}

TEST_F(MobilePushTest, BadBase64IsReported) {
    json message = json::parse(payload("content"));
    message["encrypted-data"] = "!!!!";
    EXPECT_TRUE(decryptPushPayload(message.dump(), key).empty());
    EXPECT_TRUE(log.has("base64 decoding failed"));
}

TEST_F(MobilePushTest, AnEmptyOrUnusableKeyFailsTheDecryption) {
    const std::string message = payload("content");
    EXPECT_TRUE(decryptPushPayload(message, SecureBytes()).empty());
    EXPECT_TRUE(log.has("Trying to decrypt a push message with an empty key."));
    EXPECT_TRUE(log.has("Push decryption failed"));

    log.clear();
    EXPECT_TRUE(decryptPushPayload(message, test::sequence(20)).empty());
    EXPECT_EQ(log.all().size(), 1u);
    EXPECT_TRUE(log.has("Push decryption failed"));
}

TEST_F(MobilePushTest, AWrongKeyOfTheRightSizeIsNotNoticed) {
    const SecureString content = decryptPushPayload(payload("content"), test::sequence(32, 41));
    EXPECT_EQ(content.size(), 7u);
    EXPECT_NE(plain(content), "content");
}

TEST_F(MobilePushTest, TheStoredPushKeyDecryptsMessages) {
    test::TempDir folder;
    auto storage = std::make_shared<SecureStorageHandlerLinux>(folder.path(),
                                                               std::make_shared<KeyFileStore>(folder.path()));
    const auto localKeys = std::make_shared<LocalKeyHandler>(folder.path(), storage, "");
    const std::string message = payload(std::string("content\0\0\0", 10));

    EXPECT_EQ(decryptPushMessage(localKeys, message), "");
    EXPECT_TRUE(log.has("Trying to decrypt a push message with an empty key."));

    ASSERT_TRUE(localKeys->storePushMessageKey(key));
    EXPECT_EQ(decryptPushMessage(localKeys, message), "content");
}

TEST_F(MobilePushTest, WithoutAMessengerTheStorageFolderIsEnough) {
    test::NoSessionBus noBus;
    test::TempDir folder;
    ASSERT_TRUE(LocalKeyHandler(folder.path(), nullptr, "").storePushMessageKey(key));
    EXPECT_EQ(decryptPushMessage(payload(R"({"title":"New message"})"), folder.path()),
              R"({"title":"New message"})");

    test::TempDir empty;
    EXPECT_EQ(decryptPushMessage(payload("content"), empty.path()), "");
}

} // namespace
} // namespace vantorel
