/*
 * Picks the row type for a membership change from its SDK record and reads the member's name from
 * that record whenever asked.
 */
#include "tavimo/models/messages/MessageParticipantChanged.h"

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/MessageParticipantChange.h"

MessageParticipantChanged::MessageParticipantChanged(
    std::shared_ptr<vantorel::MessageParticipantChange> change, QObject* parent)
    : MessageSdkBacked(change, parent), change_(change) {
    // Only an explicit removal gives the "left" row; any other change, and a missing record,
    // counts as joined.
    setMessageType(change_ && change_->getChange() == vantorel::MessageParticipantChange::kRemoved
                       ? MessageTypes::PARTICIPANT_LEFT
                       : MessageTypes::PARTICIPANT_JOINED);
}

MessageParticipantChanged::~MessageParticipantChanged() = default;

QString MessageParticipantChanged::getParticipantName() const {
    const auto participant = change_ ? change_->getParticipant() : nullptr;
    return participant ? QString::fromStdString(participant->getName(vantorel::FirstLast)) : QString();
}
