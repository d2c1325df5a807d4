#pragma once

// The audio codec of a call leg.

#include <cstdint>

namespace vantorel {

enum CallAudioCodec : int32_t {
    CallAudioCodecOpus = 0,
    CallAudioCodecSpeex = 1,
    CallAudioCodecUnknown = 2,
};

} // namespace vantorel
