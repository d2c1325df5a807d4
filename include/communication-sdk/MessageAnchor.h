#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// A place in a room's history for paging by keys: messages are ordered by send time, and
// messages sent in the same millisecond by their local ids. A page "older than" the anchor
// starts right below it, however deep it lies, and pages never overlap or skip a message.
struct MessageAnchor {
    std::int64_t sent = 0;
    std::string messageId;
};

} // namespace vantorel
