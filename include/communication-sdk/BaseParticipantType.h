#pragma once

#include <cstdint>

namespace vantorel {

// What a member of a room, call or mention list is: a person or a whole team.
enum BaseParticipantType : int32_t {
    BaseParticipantTypeParticipant = 0,
    BaseParticipantTypeTeam = 1,
};

} // namespace vantorel
