#include "crypto/MobilePush.h"

#include "crypto/AesCfb.h"
#include "crypto/Base64.h"
#include "crypto/LocalKeyHandler.h"
#include "misc/log.h"

#include <array>
#include <nlohmann/json.hpp>

namespace vantorel {
namespace {

constexpr std::size_t kEncodedIvLength = 24;
constexpr std::array<const char*, 3> kFields = {"encrypted-data", "initialization-vector",
                                                "encryption-version"};

// The member as text; empty when absent or not a text.
std::string textField(const nlohmann::json& payload, const char* name) {
    if (!payload.is_object()) {
        return {};
    }
    const auto member = payload.find(name);
    if (member == payload.end() || !member->is_string()) {
        return {};
    }
    return member->get<std::string>();
}

nlohmann::json parsePayload(const std::string& payload) {
    try {
        return nlohmann::json::parse(payload);
    } catch (const nlohmann::json::exception& error) { // also a number too large for a double
        VLOG(1, "%s", error.what());
        return nullptr;
    }
}

} // namespace

int validatePushPayload(const nlohmann::json& payload) {
    std::array<std::string, kFields.size()> values;
    std::array<const char*, kFields.size()> missing = {"", "", ""};
    bool anyMissing = false;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        values[i] = textField(payload, kFields[i]);
        if (values[i].empty()) {
            missing[i] = kFields[i];
            anyMissing = true;
        }
    }
    if (anyMissing) {
        VLOG(1, "Missing field(s) in JSON object: %s %s %s", missing[0], missing[1], missing[2]);
        return 1;
    }
    const std::string& iv = values[1];
    const std::string& version = values[2];
    if (iv.size() != kEncodedIvLength) {
        VLOG(1, "Base64 encoded IV should be 24 bytes in JSON object but is: %zu", iv.size());
        return 1;
    }
    if (version != "1") {
        VLOG(1, "Version is not supported: %s", version.c_str());
        return 1;
    }
    return 0;
}

SecureString decryptPushPayload(const std::string& payload, const SecureBytes& key) {
    const nlohmann::json parsed = parsePayload(payload);
    const int validation = validatePushPayload(parsed);
    if (validation != 0) {
        VLOG_ERROR("JSON validation failed with value: %d", validation);
        return {};
    }
    const SecureBytes data = base64Decode(textField(parsed, kFields[0]));
    const SecureBytes iv = base64Decode(textField(parsed, kFields[1]));
    if (data.empty() || iv.empty()) {
        VLOG_ERROR("base64 decoding failed");
        return {};
    }
    if (key.empty()) {
        VLOG_ERROR("Trying to decrypt a push message with an empty key.");
    }
    const SecureBytes content = AesCfb().decrypt(data, iv, key);
    if (content.empty()) {
        VLOG_ERROR("Push decryption failed");
    }
    return SecureString(content.data(), content.size());
}

std::string pushMessageText(const SecureString& content) {
    std::string text(content.begin(), content.end());
    text.erase(text.find_last_not_of('\0') + 1);
    return text;
}

std::string decryptPushMessage(const std::shared_ptr<LocalKeyHandler>& localKeyHandler,
                               const std::string& payload) {
    return pushMessageText(decryptPushPayload(payload, localKeyHandler->fetchPushMessageKey()));
}

std::string decryptPushMessage(const std::string& payload, const std::string& storageFolder) {
    return decryptPushMessage(std::make_shared<LocalKeyHandler>(storageFolder, nullptr, ""), payload);
}

} // namespace vantorel
