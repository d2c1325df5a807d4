#pragma once

#include <string>
#include <utility>
#include <vector>

namespace chatfocus {

// The devices registered for an address of record at the test registrar, read through its
// control socket with kamcmd: the "+sip.instance" of each, which makes its GRUU
// ("sip:user@domain;gr=<instance>").
class RegisteredDevices {
public:
    explicit RegisteredDevices(std::string controlSocket) : controlSocket_(std::move(controlSocket)) {}

    // The instances of "sip:user@domain"; empty when none is registered or the lookup fails.
    std::vector<std::string> instancesOf(const std::string& user, const std::string& domain) const;

    // The instances named in kamcmd's answer to ul.lookup ("Instance: <urn:uuid:...>").
    static std::vector<std::string> instancesIn(const std::string& answer);

private:
    std::string controlSocket_;
};

} // namespace chatfocus
