#pragma once

// The kind of a person (column type of users). Any value other than SipPhone and
// ConferenceEndpoint counts as an ordinary user of the messenger.

#include <cstdint>

namespace vantorel {

enum ParticipantType : int32_t {
    TavimoUser = 1,
    SipPhone = 2,
    ConferenceEndpoint = 3,
};

} // namespace vantorel
