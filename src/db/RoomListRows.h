#pragma once

#include "db/DatabaseResult.h"

namespace vantorel {

// What the room list shows of its rooms, read list-wide (Database::getRoomList). Every row
// ends with the column `position`, the room's place in the list from 0; the rows of each
// table come by position.
struct RoomListRows {
    // One row per listed room: `id` as listed, `stored` (0 when the room's row is gone), the
    // columns of Database::getRoomById, the counts of Database::getRoomMessageCounts (or of its
    // form without deleted messages), `has_open_attachments` and `has_draft`.
    DatabaseResult rooms;
    // The rows of Database::getRoomParticipants (userid, admin) of each room, in that order.
    DatabaseResult members;
    // The team ids (`listid`) of Database::getRoomTeams of each room, in that order.
    DatabaseResult teams;
    // The row (as Database::getMessage reads it) of each room's newest listed message, for the
    // rooms that have one.
    DatabaseResult lastMessages;
};

} // namespace vantorel
