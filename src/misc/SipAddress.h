#pragma once

#include <mutex>
#include <string>

struct _LinphoneAddress;

namespace vantorel {

// A SIP address text parsed by the SIP library and cleaned of its parameters and
// headers. The object holds linphoneMutex for its whole life, since the library's
// address object may only be used under it; keep it short-lived.
// A text that does not parse gives an object without address, whose reads are empty.
class SipAddress {
public:
    explicit SipAddress(const std::string& text);
    ~SipAddress();

    SipAddress(const SipAddress&) = delete;
    SipAddress& operator=(const SipAddress&) = delete;

    bool isValid() const { return address_ != nullptr; }
    bool isSip() const;
    std::string getUsername() const;
    std::string getDisplayName() const;
    std::string getDomain() const;
    // The address without display name, parameters or headers ("sip:user@domain").
    std::string asUriOnly() const;

private:
    std::lock_guard<std::recursive_mutex> lock_;
    _LinphoneAddress* address_ = nullptr;
};

namespace util {

// Parts of a SIP address text; each gives the empty text when the text does not parse
// or lacks the part. getSipUri also gives the empty text for an address that is not SIP.
std::string getSipUri(const std::string& address);
std::string getSipUsername(const std::string& address);
std::string getSipDisplayName(const std::string& address);
std::string getSipDomain(const std::string& address);

} // namespace util

} // namespace vantorel
