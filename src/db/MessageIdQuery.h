#pragma once

#include "communication-sdk/MessageAnchor.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel {

// What Database::queryMessageIds selects: the listed messages (normal messages, subject and
// member changes, expiry originals, undecryptable messages) of a filter, newest first from the
// anchor on, skipping offset and keeping count of them, returned in time order.
struct MessageIdQuery {
    // A ChatMessageStatus, or -1 for every status but Draft.
    int status = -1;
    // Empty: no filter.
    std::string roomId;
    std::string userId;
    // Only normal messages that are not deleted and whose content holds the text itself
    // (its '%' and '_' are no wildcards), and that are visible now or have no visibility window.
    std::string searchText;
    bool unreadOnly = false;
    // Leaves out deleted normal messages.
    bool withoutDeleted = false;
    // Only messages older than the anchor.
    std::optional<MessageAnchor> olderThan;
    // 64-bit with sign: a count of -1 (or 4294967295 taken as 32 bits) means no limit.
    std::int64_t offset = 0;
    std::int64_t count = -1;
    // Newest first instead of oldest first.
    bool descending = false;
    // The time, in milliseconds since the epoch, against which visibility windows are judged.
    std::int64_t now = 0;
};

} // namespace vantorel
