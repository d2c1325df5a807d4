/*
 * Holds whom a room query asks for and whether rooms without messages count.
 */
#include "communication-sdk/RoomQuery.h"

#include <utility>

namespace vantorel {

RoomQuery::RoomQuery(bool includeRoomsWithoutMessages) : includeRoomsWithoutMessages_(includeRoomsWithoutMessages) {}

RoomQuery::RoomQuery(BaseParticipantList participants, bool includeRoomsWithoutMessages)
    : participants_(std::move(participants)), includeRoomsWithoutMessages_(includeRoomsWithoutMessages) {}

// False for an empty list as well as for one with teams, so false alone does not mean teams.
bool RoomQuery::hasParticipants() const {
    return participants_.size() != 0 && !participants_.hasTeams();
}

bool RoomQuery::hasTeams() const {
    return participants_.hasTeams();
}

} // namespace vantorel
