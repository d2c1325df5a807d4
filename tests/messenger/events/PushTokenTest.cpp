/*
 * Checks how a push token turns its numbers and texts into JSON. Capability numbers are first
 * mapped to names on their own, then whole JSON texts are compared for several combinations of
 * certificate type, issuer and capability. The remaining tests send awkward characters through the
 * escaping and a real JSON parser, and replace the encryption key to see that later output uses
 * the new one.
 */
#include "communication-sdk/PushToken.h"

#include "SecureText.h"

#include <climits>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {
namespace {

// Only the capability varies; certificate type 1 and issuer 0 stay fixed because the name does not
// depend on them.
PushToken tokenWith(int32_t capability) {
    return PushToken("tok", "org.example.app", 1, 0, capability, SecureString("key"));
}

struct CapabilityCase {
    int32_t capability;
    const char* name;
};

class PushTokenCapability : public testing::TestWithParam<CapabilityCase> {};

TEST_P(PushTokenCapability, HasTheServersName) {
    EXPECT_EQ(tokenWith(GetParam().capability).capabilityName(), GetParam().name);
}

// Numbers 0 to 4 have names. 5 and -1 sit just outside that range, and the two int limits would
// expose a lookup that indexes without checking; all of these must give an empty name.
INSTANTIATE_TEST_SUITE_P(Values, PushTokenCapability,
                         testing::Values(CapabilityCase{0, "apple-voip"}, CapabilityCase{1, "apple-message"},
                                         CapabilityCase{2, "apple-background"},
                                         CapabilityCase{3, "google-notification"},
                                         CapabilityCase{4, "google-data"}, CapabilityCase{5, ""},
                                         CapabilityCase{7, ""}, CapabilityCase{-1, ""},
                                         CapabilityCase{INT_MIN, ""}, CapabilityCase{INT_MAX, ""}));

struct JsonCase {
    const char* name;
    int32_t certificateType;
    int32_t issuer;
    int32_t capability;
    const char* json;
};

// Comparing the complete text pins down key order and the absence of spaces as well as the values.
TEST(PushToken, JsonIsCompactSortedAndAllStrings) {
    const JsonCase cases[] = {
        {"development apple message", 0, 0, 1,
         R"({"appid":"org.example.app","capability":"apple-message","certType":"development",)"
         R"("encryptionKey":"k1","issuer":"apple","token":"devABC"})"},
        {"production google data", 1, 1, 4,
         R"({"appid":"org.example.app","capability":"google-data","certType":"production",)"
         R"("encryptionKey":"k1","issuer":"google","token":"devABC"})"},
        // any nonzero number counts as production and Google; an unknown capability is empty
        {"other nonzero values", -3, 2, 9,
         R"({"appid":"org.example.app","capability":"","certType":"production",)"
         R"("encryptionKey":"k1","issuer":"google","token":"devABC"})"},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure message, since all cases share one loop.
        SCOPED_TRACE(c.name);
        const PushToken token("devABC", "org.example.app", c.certificateType, c.issuer, c.capability,
                              SecureString("k1"));
        EXPECT_EQ(test::plain(token.toJson()), c.json);
    }
}

TEST(PushToken, JsonEscapesWhatJsonRequires) {
    // Mixes a quote, a backslash, a newline, a tab, the control characters 0x01 and 0x1f, and an é
    // as its two UTF-8 bytes. 0x1f is the last control character below the space, so it tests the
    // upper edge of the escaped range.
    const std::string awkward = std::string("a\"b\\c\nd\te\x01\x1f") + "\xC3\xA9";
    const PushToken token(awkward, "app", 0, 0, 0, SecureString(awkward));
    const auto json = test::plain(token.toJson());
    EXPECT_NE(json.find(R"("token":"a\"b\\c\nd\te\u0001\u001fé")"), std::string::npos) << json;

    // A JSON reader gets the texts back unchanged.
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.at("token").get<std::string>(), awkward);
    EXPECT_EQ(parsed.at("encryptionKey").get<std::string>(), awkward);
    EXPECT_EQ(parsed.at("capability").get<std::string>(), "apple-voip");
}

TEST(PushToken, EncryptionKeyCanBeReplaced) {
    PushToken token = tokenWith(3);
    EXPECT_EQ(test::plain(token.getEncryptionKey()), "key");
    token.setEncryptionKey(SecureString("new-key"));
    EXPECT_EQ(test::plain(token.getEncryptionKey()), "new-key");
    // The JSON has to be built from the current key, not from the one given at construction.
    EXPECT_NE(test::plain(token.toJson()).find(R"("encryptionKey":"new-key")"), std::string::npos);
}

} // namespace
} // namespace vantorel
