#pragma once

// The user's choice that overrides the server's tunnel mode.

#include <cstdint>

namespace vantorel {

enum TunnelModeOverride : int32_t {
    TunnelModeDisabledOverride = 0,
    TunnelModeEnabledOverride = 1,
    TunnelModeAutoOverride = 2,
    TunnelModeNoOverride = 3,
};

} // namespace vantorel
