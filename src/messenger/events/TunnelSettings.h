#pragma once

#include "communication-sdk/TunnelMode.h"
#include "communication-sdk/TunnelModeOverride.h"
#include "communication-sdk/TunnelSipOverride.h"

#include <cstdint>
#include <string>

namespace vantorel {

// The SIP tunnel configuration: the server's tunnel row for the account's domain and the
// user's two overrides. A plain value, copied wherever it goes (transport, application,
// call reports). Every field starts at the value that stands for "no tunnel row".
struct TunnelSettings {
    std::string dns;
    uint16_t port = 0;
    bool dual_mode = false;
    std::string dual_mode_dns;
    uint16_t dual_mode_port = 0;
    bool is_sip = false;
    uint16_t mirror_port = 0;
    int32_t tunnel_delay = 0;
    TunnelMode mode = TunnelDisabled;
    // Carried to the application and into call reports; the transport never applies it.
    bool verify_cert = false;
    TunnelModeOverride modeOverride = TunnelModeNoOverride;
    TunnelSipOverride sipOverride = TunnelSipNoOverride;
};

} // namespace vantorel
