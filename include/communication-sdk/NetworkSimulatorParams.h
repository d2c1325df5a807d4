#pragma once

// The settings of the SIP stack's network simulator, for testing calls under poor networks.

#include <array>
#include <cstdint>

namespace vantorel {

class NetworkSimulatorParams {
public:
    float consecutiveLossProbability = 0;
    int32_t enabled = 0;
    float jitterBurstDensity = 0;
    float jitterStrength = 0;
    int32_t latencyMs = 0;
    float lossRate = 0;
    float maxBandwidth = 0;
    int32_t maxBufferSize = 0;
    // 0 Inbound, 1 Outbound, 2 OutboundControlled.
    int32_t mode = 0;
    // Copied into the SIP stack's pad bytes as they are.
    std::array<char, 3> pad{};
    uint8_t rtpOnly = 0;
};

} // namespace vantorel
