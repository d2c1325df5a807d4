#pragma once

// How busy a request thread is. The order matters: a larger value means more
// activity, so the states of several threads combine by their maximum.

#include <cstdint>

namespace vantorel {

enum class SleepState : int32_t {
    DeepSleep = 0,
    Awake = 1,
    Busy = 2,
};

} // namespace vantorel
