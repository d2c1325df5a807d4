#pragma once

#include "communication-sdk/Message.h"

#include <memory>

namespace vantorel {

// The hidden control row that tells the room's members which teams it holds; at most one,
// pending, per room. Never listed among a room's messages.
class MessageParticipantInfo : public Message {
public:
    MessageParticipantInfo(const DatabaseResultRow& row, std::weak_ptr<MessengerImpl> engine);
    ~MessageParticipantInfo() override;
};

} // namespace vantorel
