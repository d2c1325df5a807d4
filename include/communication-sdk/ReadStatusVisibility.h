#pragma once

#include <cstdint>

namespace vantorel {

// Who is shown the read receipts of a room's messages.
enum ReadStatusVisibility : int32_t {
    ReadStatusVisibleToSender = 0,
    ReadStatusVisibleToAll = 1,
};

} // namespace vantorel
