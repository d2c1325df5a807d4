/*
 * Turns an address text into a liblinphone address object and answers reads from it as
 * std::string. Each helper in util builds its own SipAddress, so every call parses the text anew
 * and takes linphoneMutex for that time; a caller needing several parts can keep one object
 * instead.
 */
#include "misc/SipAddress.h"

#include "misc/linphoneMutex.h"
#include "misc/util.h"

#include <bctoolbox/port.h>
#include <linphone/core.h>

namespace vantorel {

// lock_ is declared before address_, so the mutex is taken before the library parses. Members are
// destroyed only after the destructor's body, so the unref there still runs under it.
SipAddress::SipAddress(const std::string& text)
    : lock_(linphoneMutex), address_(linphone_address_new(text.c_str())) {
    if (address_ == nullptr) {
        return;
    }
    // The library turns the empty text into a SIP address without any part, which would
    // print as "sip:". A SIP address without a host addresses nothing: it counts as unparsable.
    if (linphone_address_is_sip(address_) && linphone_address_get_domain(address_) == nullptr) {
        linphone_address_unref(address_);
        // Cleared so that the destructor does not release the reference a second time.
        address_ = nullptr;
        return;
    }
    linphone_address_clean(address_);
}

SipAddress::~SipAddress() {
    if (address_ != nullptr) {
        linphone_address_unref(address_);
    }
}

bool SipAddress::isSip() const {
    return address_ != nullptr && linphone_address_is_sip(address_);
}

std::string SipAddress::getUsername() const {
    return address_ != nullptr ? util::safeString(linphone_address_get_username(address_)) : std::string();
}

std::string SipAddress::getDisplayName() const {
    return address_ != nullptr ? util::safeString(linphone_address_get_display_name(address_))
                               : std::string();
}

std::string SipAddress::getDomain() const {
    return address_ != nullptr ? util::safeString(linphone_address_get_domain(address_)) : std::string();
}

std::string SipAddress::asUriOnly() const {
    if (address_ == nullptr) {
        return {};
    }
    char* uri = linphone_address_as_string_uri_only(address_);
    std::string result = util::safeString(uri);
    // The library allocated this buffer for the caller; result has to be built before it is freed.
    bctbx_free(uri);
    return result;
}

namespace util {

std::string getSipUri(const std::string& address) {
    const SipAddress parsed(address);
    return parsed.isSip() ? parsed.asUriOnly() : std::string();
}

std::string getSipUsername(const std::string& address) {
    return SipAddress(address).getUsername();
}

std::string getSipDisplayName(const std::string& address) {
    return SipAddress(address).getDisplayName();
}

std::string getSipDomain(const std::string& address) {
    return SipAddress(address).getDomain();
}

} // namespace util

} // namespace vantorel
