#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

enum CallState : std::int32_t {
    CallStateNone = 0,
    CallStatePreDialling = 1,
    CallStateDialling = 2,
    CallStateIncoming = 3,
    CallStateCallConnected = 4,
    CallStateCallRunning = 5,
    CallStateCallPausedByMe = 6,
    CallStateCallPausedByRemote = 7,
    CallStateCallEnded = 8,
    CallStateCallFailed = 9,
};

// The state's name without its "CallState"/"CallStateCall" prefix ("Connected"), for
// log lines; "Unknown CallState" for other values.
std::string callStateToString(int32_t state);

} // namespace vantorel
