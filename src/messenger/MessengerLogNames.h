#pragma once

// How the facade's log lines name the objects they are given: by identifier only, and by a
// placeholder when the pointer is empty, so that nothing is read through it.

#include "communication-sdk/Call.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Team.h"

#include <memory>
#include <string>

namespace vantorel::messengerlog {

inline const char* const kNoObject = "(none)";

inline std::string roomId(const std::shared_ptr<Room>& room) {
    return room ? room->getRoomId() : kNoObject;
}

inline std::string callId(const std::shared_ptr<Call>& call) {
    return call ? call->getId() : kNoObject;
}

inline std::string sipId(const std::shared_ptr<Participant>& participant) {
    return participant ? participant->getSipId() : kNoObject;
}

inline std::string teamId(const std::shared_ptr<Team>& team) {
    return team ? team->getId() : kNoObject;
}

} // namespace vantorel::messengerlog
