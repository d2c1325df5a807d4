#pragma once

// How the SIP tunnel is used, as the server's tunnel settings give it.

#include <cstdint>

namespace vantorel {

enum TunnelMode : int32_t {
    TunnelDisabled = 0,
    TunnelEnabled = 1,
    TunnelAuto = 2,
};

} // namespace vantorel
