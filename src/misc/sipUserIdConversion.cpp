#include "misc/sipUserIdConversion.h"

#include "misc/SipAddress.h"
#include "misc/log.h"

#include <optional>
#include <string_view>

namespace vantorel {

namespace {

constexpr std::string_view kSipDomainPrefix = "vrmq.";

struct UserAndDomain {
    std::string user;
    std::string domain;
};

// User name and domain of a SIP address text; nothing when it is no SIP address with both,
// or when it holds a NUL (the library would read only the text before it).
std::optional<UserAndDomain> userAndDomain(const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const SipAddress address(text);
    UserAndDomain parts{address.getUsername(), address.getDomain()};
    if (!address.isSip() || parts.user.empty() || parts.domain.empty()) {
        return std::nullopt;
    }
    return parts;
}

// The user id up to the parameters or headers after its domain (the user part may hold
// ";" and "?" itself).
std::string withoutParameters(const std::string& userId) {
    const std::size_t at = userId.find('@');
    return at == std::string::npos ? userId : userId.substr(0, userId.find_first_of(";?", at));
}

} // namespace

std::string userIdToSipId(const std::string& userId) {
    const auto parts = userAndDomain("sip:" + userId);
    if (!parts) {
        return {};
    }
    const std::string domain = std::string(kSipDomainPrefix) + parts->domain;
    std::string sipId = "sip:" + parts->user + "@" + domain;
    // The library decodes escapes and drops passwords and ports: an id that does not read
    // back as exactly this user id would name someone else. Parameters and headers are
    // cleaned away on purpose, so they take no part in the comparison.
    const auto back = userAndDomain(sipId);
    if (!back || back->user != parts->user || back->domain != domain ||
        parts->user + "@" + parts->domain != withoutParameters(userId)) {
        return {};
    }
    return sipId;
}

std::string sipIdToUserId(const std::string& sipId) {
    const auto parts = userAndDomain(sipId);
    if (!parts) {
        return {};
    }
    const bool prefixed = parts->domain.starts_with(kSipDomainPrefix);
    const std::string domain = prefixed ? parts->domain.substr(kSipDomainPrefix.size()) : parts->domain;
    std::string userId = parts->user + "@" + domain;
    // The user name comes decoded; one that holds "@" or ":" no longer reads as that user.
    const auto back = userAndDomain("sip:" + userId);
    if (!back || back->user != parts->user || back->domain != domain) {
        return {};
    }
    if (!prefixed) {
        VLOG_WARNING("Domain did not start with 'vrmq'! Using full domain for userid.");
    }
    return userId;
}

} // namespace vantorel
