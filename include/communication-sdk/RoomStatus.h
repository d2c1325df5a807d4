#pragma once

// The state of a room as stored (column created of rooms).

#include <cstdint>

namespace vantorel {

enum RoomStatus : int32_t {
    RoomStatusNotCreated = 0,
    RoomStatusCreated = 1,
    RoomStatusCreationPending = 2,
    RoomStatusDeletePending = 3,
    RoomStatusNotMember = 4,
    RoomStatusDeletePendingStep2 = 5,
    RoomStatusCreationFailedPermanently = 6,
    RoomStatusMigrated = 7,
};

} // namespace vantorel
