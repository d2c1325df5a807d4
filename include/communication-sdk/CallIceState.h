#pragma once

// The ICE state of a call leg's media.

#include <cstdint>

namespace vantorel {

enum CallIceState : int32_t {
    CallIceStateNotActivated = 0,
    CallIceStateFailed = 1,
    CallIceStateInProgress = 2,
    CallIceStateHostConnection = 3,
    CallIceStateReflexiveConnection = 4,
    CallIceStateRelayConnection = 5,
};

} // namespace vantorel
