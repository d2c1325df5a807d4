#pragma once

// The user's choice that overrides whether SIP goes through the tunnel.

#include <cstdint>

namespace vantorel {

enum TunnelSipOverride : int32_t {
    TunnelSipDisabledOverride = 0,
    TunnelSipEnabledOverride = 1,
    TunnelSipNoOverride = 2,
};

} // namespace vantorel
