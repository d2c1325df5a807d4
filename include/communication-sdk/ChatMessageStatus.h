#pragma once

// The status of a message as stored (column status of messages).

#include <cstdint>

namespace vantorel {

enum ChatMessageStatus : int32_t {
    ChatMessageStatusUnknown = 0,
    ChatMessageStatusSent = 1,
    ChatMessageStatusDelivered = 2,
    ChatMessageStatusReceived = 3,
    ChatMessageStatusPending = 4,
    ChatMessageStatusRead = 5,
    ChatMessageStatusErrorSent = 6,
    ChatMessageStatusErrorReceive = 7,
    ChatMessageStatusDraft = 8,
    ChatMessageStatusDeleted = 9,
};

} // namespace vantorel
