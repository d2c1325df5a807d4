#pragma once

// Where a message stands in its visibility window, as the application shows it.

#include <cstdint>

namespace vantorel {

enum class MessageExpiryState : int32_t {
    Normal = 0,    // no visibility limit
    TooEarly = 1,  // not to be read before a time still to come
    NotOpened = 2, // a reading time waits to start when the message is opened
    Visible = 3,
    Expired = 4,
    Original = 5, // the hidden original of a message that became visible later
};

} // namespace vantorel
