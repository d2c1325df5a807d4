#include "misc/sipUserIdConversion.h"

#include "misc/SipAddress.h"
#include "misc/log.h"

namespace vantorel {

namespace {

constexpr const char* kSipDomainPrefix = "vrmq.";

} // namespace

std::string userIdToSipId(const std::string& userId) {
    const SipAddress address("sip:" + userId);
    const std::string user = address.getUsername();
    const std::string domain = address.getDomain();
    if (!address.isSip() || user.empty() || domain.empty()) {
        return {};
    }
    return "sip:" + user + "@" + kSipDomainPrefix + domain;
}

std::string sipIdToUserId(const std::string& sipId) {
    const SipAddress address(sipId);
    const std::string user = address.getUsername();
    std::string domain = address.getDomain();
    if (!address.isSip() || user.empty() || domain.empty()) {
        return {};
    }
    if (domain.starts_with(kSipDomainPrefix)) {
        domain.erase(0, std::char_traits<char>::length(kSipDomainPrefix));
    } else {
        VLOG_WARNING("Domain did not start with 'vrmq'! Using full domain for userid.");
    }
    return user + "@" + domain;
}

} // namespace vantorel
