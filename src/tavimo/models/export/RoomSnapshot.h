#pragma once

#include "tavimo/models/export/SnapshotMember.h"

#include <QString>
#include <memory>
#include <vector>

class Room;

namespace vantorel {
class Participant;
class Room;
} // namespace vantorel

// What an export reads of a room, taken on the GUI thread before the export leaves it: the
// room view belongs to the GUI thread and may be deleted while an export still runs, so the
// export keeps copies of its texts and members and only the shared SDK room.
struct RoomSnapshot {
    QString roomId;
    // As the room view shows it, placeholders for an empty subject included.
    QString subject;
    std::shared_ptr<vantorel::Room> sdkRoom;
    bool canDeleteMessages = false;
    // The room's usable members (admins and others, teams expanded, the own user left out):
    // read-only snapshots that threads may share.
    std::vector<std::shared_ptr<vantorel::Participant>> participants;
    // The room's member entries, teams as one entry each, in the room's order.
    std::vector<SnapshotMember> memberEntries;

    // GUI thread. An SDK failure leaves the lists empty; it is logged.
    static RoomSnapshot of(const Room& room);
};
