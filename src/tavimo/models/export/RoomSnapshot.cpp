/*
 * Gathers what an export needs of a room in one call, turning SDK member entries into plain name
 * and id pairs.
 */
#include "tavimo/models/export/RoomSnapshot.h"

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/rooms/Room.h"

namespace {

// Keeps the list's order. The texts are copied into QString, so the result no longer depends on
// the SDK entries.
std::vector<SnapshotMember> entriesOf(const vantorel::BaseParticipantList& list) {
    std::vector<SnapshotMember> entries;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const auto& entry = list[static_cast<int>(index)];
        entries.push_back({QString::fromStdString(entry->getName(vantorel::FirstLast)),
                           QString::fromStdString(entry->getId())});
    }
    return entries;
}

} // namespace

RoomSnapshot RoomSnapshot::of(const Room& room) {
    RoomSnapshot snapshot{.roomId = room.roomId(),
                          .subject = room.subject(),
                          .sdkRoom = room.getRoomPtr(),
                          .canDeleteMessages = room.canDeleteMessages()};
    // Without an SDK room the snapshot still carries the id, subject and permission; the reads
    // below dereference sdkRoom and must not run.
    if (!snapshot.sdkRoom) {
        return snapshot;
    }
    snapshot.participants = callSdk("Reading the members of a room to export",
                                    std::vector<std::shared_ptr<vantorel::Participant>>(),
                                    [&] { return snapshot.sdkRoom->getParticipants(); });
    // Read apart from the participants, so a failure of one call leaves the other list filled.
    snapshot.memberEntries = entriesOf(callSdk("Reading the member entries of a room to export",
                                               vantorel::BaseParticipantList(),
                                               [&] { return snapshot.sdkRoom->getBaseParticipants(); }));
    return snapshot;
}
