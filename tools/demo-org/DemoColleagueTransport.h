#pragma once

#include "transports/linphone/LinphoneTransport.h"

#include <string>

// The SIP transport of the demo organisation's colleague: the SIP stack of an SDK engine
// whose configuration lives in the colleague's folder, with media on loopback and no default
// SIP port taken, that looks names up at the organisation's own name server (the machine's
// name servers do not know the organisation's domain) and goes to the domain's address
// without service records, which the domain does not publish.
class DemoColleagueTransport : public vantorel::LinphoneTransport {
public:
    // nameServer: "<address>:<port>" of the organisation's name server.
    DemoColleagueTransport(const std::string& folder, std::string nameServer);

    void postSetup() override;

private:
    std::string nameServer_;
};
