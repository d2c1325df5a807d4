/*
 * Builds a message from its database row and adds nothing to what the base class reads.
 */
#include "communication-sdk/MessageParticipantInfo.h"

#include <utility>

namespace vantorel {

MessageParticipantInfo::MessageParticipantInfo(const DatabaseResultRow& row, std::weak_ptr<MessengerImpl> engine)
    : Message(row, std::move(engine)) {}

MessageParticipantInfo::~MessageParticipantInfo() = default;

} // namespace vantorel
