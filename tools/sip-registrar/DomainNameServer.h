#pragma once

#include "ChildProcess.h"

#include <optional>
#include <string>

namespace sipregistrar {

// dnsmasq as the name server of a test registrar's named SIP domain, on the registrar's
// loopback address: it publishes the domain's address and the domain's STUN service record,
// as an organisation's name server does for the domain its accounts use as STUN server.
// Without that record the SIP stack waits for its service-record time-out (seconds) before
// it takes the domain's address, and a call that comes meanwhile waits for it. Nothing else
// is answered and nothing is forwarded: no name query of a test leaves the machine.
// Stopped when the object goes.
class DomainNameServer {
public:
    static constexpr int kPort = 5053;
    // Where the service record points: the domain's address, the standard STUN port.
    static constexpr int kStunPort = 3478;

    // Does not throw when dnsmasq does not come up: see isRunning.
    DomainNameServer(const std::string& address, const std::string& domain, const std::string& logPath);

    // Whether dnsmasq took the address and port and still runs.
    bool isRunning();
    // The address and port as the SIP stack takes a name server: "[127.0.0.N]:5053".
    std::string location() const;

private:
    bool waitUntilBound();

    std::string address_;
    std::optional<ChildProcess> dnsmasq_;
    bool bound_ = false;
};

} // namespace sipregistrar
