#pragma once

#include <cstdint>

namespace vantorel {

// What the caller is about to use a person for; a person may be usable for one and not
// for another.
enum ParticipantUse : int32_t {
    NewConversation = 0,
    Messaging = 1,
    Calling = 2,
};

} // namespace vantorel
