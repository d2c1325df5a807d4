#pragma once

#include <string>

namespace vantorel {

// A SIP domain at which conferences can be reached, as the phone book stores it.
class ConferenceDomain {
public:
    // The domain is kept without a leading "sip:".
    ConferenceDomain(const std::string& id, const std::string& domain);

    std::string getId() const { return id_; }
    std::string getDomain() const { return domain_; }

private:
    std::string id_;
    std::string domain_;
};

} // namespace vantorel
