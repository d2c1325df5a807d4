/*
 * Builds a conference domain from an id kept as given and a domain without its leading "sip:".
 */
#include "communication-sdk/ConferenceDomain.h"

#include <string_view>

namespace vantorel {

namespace {

// Case-sensitive and cut once: "sip:sip:a" becomes "sip:a", "SIP:a" stays.
std::string withoutSipScheme(const std::string& domain) {
    constexpr std::string_view scheme = "sip:";
    return domain.starts_with(scheme) ? domain.substr(scheme.size()) : domain;
}

} // namespace

ConferenceDomain::ConferenceDomain(const std::string& id, const std::string& domain)
    : id_(id), domain_(withoutSipScheme(domain)) {}

} // namespace vantorel
