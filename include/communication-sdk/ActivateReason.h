#pragma once

// Why the application wakes the engine from the background.

#include <cstdint>

namespace vantorel {

enum class ActivateReason : int32_t {
    Legacy = 0,
    IncomingCall = 1,
    IncomingMessage = 2,
    LinphoneProcessing = 3,
    BackgroundTask = 4,
};

} // namespace vantorel
