#pragma once

// The kind of a message object.

#include <cstdint>

namespace vantorel {

enum MessageType : int32_t {
    MessageTypeNormal = 0,
    MessageTypeSubjectChange = 1,
    MessageTypeParticipantChange = 2,
    MessageTypeExpiryOriginal = 3,
};

} // namespace vantorel
