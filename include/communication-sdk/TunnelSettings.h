#pragma once

#include "communication-sdk/TunnelMode.h"
#include "communication-sdk/TunnelModeOverride.h"
#include "communication-sdk/TunnelSipOverride.h"

#include <cstdint>
#include <string>

namespace vantorel {

// The SIP tunnel configuration: the server's tunnel row for the account's domain and the
// user's two overrides. A plain value, copied wherever it goes (transport, application,
// call reports). Every field starts at the value that stands for "no tunnel row". The
// comments name the columns of the tunnel row that the call handler reads.
struct TunnelSettings {
    // "dns": the tunnel server; empty when none is configured
    std::string host;
    // "port"
    uint16_t port = 0;
    // "dual_mode": a second server is used as well
    bool dualMode = false;
    // "dual_mode_dns" and "dual_mode_port": the second server
    std::string host2;
    uint16_t port2 = 0;
    // "is_sip": SIP goes through the tunnel too
    bool sip = false;
    // "mirror_port"
    uint16_t mirrorPort = 0;
    // "tunnel_delay"
    int32_t delay = 0;
    // "mode": "auto" TunnelAuto, "enable" TunnelEnabled, anything else TunnelDisabled
    TunnelMode mode = TunnelDisabled;
    // "verify_cert". Carried to the application and into call reports; the transport never
    // applies it.
    bool verifyCertificate = false;
    // The user's overrides, from the local user settings.
    TunnelModeOverride modeOverride = TunnelModeNoOverride;
    TunnelSipOverride sipOverride = TunnelSipNoOverride;
};

} // namespace vantorel
