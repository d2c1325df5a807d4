/*
 * Serializes a push token into a flat JSON object whose values are all strings. The text is built
 * by hand in a SecureBytes buffer, because it includes the encryption key, and is handed out as a
 * SecureString. Member names and values pass through the same escaping, so quotes or control
 * characters in a field cannot break the syntax.
 */
#include "communication-sdk/PushToken.h"

#include "misc/EnumNameTable.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace vantorel {

namespace {

constexpr auto kCapabilityNames = makeEnumNameTable<int32_t>("", {
    {0, "apple-voip"},
    {1, "apple-message"},
    {2, "apple-background"},
    {3, "google-notification"},
    {4, "google-data"},
});

void appendText(SecureBytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Appends the characters as a JSON string: quotes, backslashes and control characters
// escaped, every other byte (UTF-8 included) as it is.
void appendJsonString(SecureBytes& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"':
            appendText(out, "\\\"");
            break;
        case '\\':
            appendText(out, "\\\\");
            break;
        case '\b':
            appendText(out, "\\b");
            break;
        case '\f':
            appendText(out, "\\f");
            break;
        case '\n':
            appendText(out, "\\n");
            break;
        case '\r':
            appendText(out, "\\r");
            break;
        case '\t':
            appendText(out, "\\t");
            break;
        default:
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and wrongly count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                std::array<char, 7> escaped{};
                std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
                appendText(out, escaped.data());
            } else {
                out.push_back(static_cast<unsigned char>(c));
            }
        }
    }
    out.push_back('"');
}

void appendMember(SecureBytes& out, std::string_view name, std::string_view value) {
    // The opening brace must already be in the buffer: size 1 means no member has been written
    // yet, so the first one gets no comma.
    if (out.size() > 1) {
        out.push_back(',');
    }
    appendJsonString(out, name);
    out.push_back(':');
    appendJsonString(out, value);
}

} // namespace

std::string PushToken::capabilityName() const {
    // A capability outside the table gives an empty string, which toJson still writes as a member.
    return kCapabilityNames.nameOf(mCapability);
}

SecureString PushToken::toJson() const {
    SecureBytes json;
    json.push_back('{');
    appendMember(json, "appid", mApplicationId);
    appendMember(json, "capability", capabilityName());
    appendMember(json, "certType", mCertificateType != 0 ? "production" : "development");
    // The key is passed with its explicit length, so it needs no terminating zero.
    appendMember(json, "encryptionKey", std::string_view(mEncryptionKey.data(), mEncryptionKey.size()));
    appendMember(json, "issuer", mIssuer != 0 ? "google" : "apple");
    appendMember(json, "token", mToken);
    json.push_back('}');
    return SecureString(json.data(), json.size());
}

} // namespace vantorel
