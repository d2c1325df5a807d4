// The invitation that an activation link leads to arrives from outside: whatever its text,
// the invitation passed on is empty or a JSON object with "version" "1" whose "url" ends in
// the link's invitation id, written compactly.

#include "FuzzSupport.h"
#include "handlers/provisioning/ProvisioningHandler.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        vantorel::fuzz::quietLog();
        return true;
    }();
    (void)quiet;
    using vantorel::fuzz::require;
    const std::string inviteId = "id-7";
    const std::string text = vantorel::ProvisioningHandler::makeInvitationText(
        std::string(reinterpret_cast<const char*>(data), size), inviteId);
    if (text.empty()) {
        return 0;
    }
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    require(parsed.is_object(), "the invitation is an object");
    require(parsed["version"] == "1", "the version is the text 1");
    require(parsed["url"].is_string(), "the url is a text");
    const std::string url = parsed["url"];
    require(url.size() >= inviteId.size() &&
                url.compare(url.size() - inviteId.size(), inviteId.size(), inviteId) == 0,
            "the url ends in the invitation id");
    require(parsed.dump() == text, "the text is compact");
    return 0;
}
