#pragma once

#include <cstdint>

namespace vantorel {

// What an id text names a person by.
enum ParticipantIdType : int32_t {
    UserId = 0, // user name, "@", domain
    SipId = 1,  // a SIP address
};

} // namespace vantorel
