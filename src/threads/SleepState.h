#pragma once

#include <cstdint>

namespace vantorel {

// How active a request thread is. The order matters: a larger value means more
// activity, and the request threads' states combine by their maximum.
enum SleepState : int32_t {
    DeepSleep = 0,
    Awake = 1,
    Busy = 2,
};

} // namespace vantorel
