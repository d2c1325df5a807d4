#pragma once

// The media statistics of one call leg, as the SIP stack measured them for its audio stream.

#include "communication-sdk/CallIceState.h"

#include <cstdint>

namespace vantorel {

class CallStatisticsRecord {
public:
    float currentQuality = 0;
    float averageQuality = 0;
    float roundTripDelay = 0;
    float downloadBandwidth = 0;
    float uploadBandwidth = 0;
    float localLateRate = 0;
    float localLossRate = 0;
    float jitterBufferSizeMs = 0;
    // Computed and kept by the call handler; the transport does not write it.
    float qualityScore = 0;
    CallIceState iceState = CallIceStateNotActivated;
    // Milliseconds since the epoch, when the sample was taken.
    int64_t sampleTime = 0;
};

} // namespace vantorel
