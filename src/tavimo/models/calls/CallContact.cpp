/*
 * Answers the questions of one participant row by combining the participant held by the Contact
 * base with the call it belongs to. Status, lobby text and host go through Call, while activity
 * and duration are read from its current SDK object.
 */
#include "tavimo/models/calls/CallContact.h"

#include "communication-sdk/Call.h"
#include "communication-sdk/Participant.h"
#include "tavimo/models/calls/Call.h"

#include <QCoreApplication>
#include <utility>

CallContact::CallContact(Call* call, std::shared_ptr<vantorel::Participant> participant)
    : Contact(std::move(participant), call), call_(call) {}

CallContact::~CallContact() = default;

QString CallContact::name() const {
    return QString::fromStdString(participant()->getName(vantorel::FirstLast));
}

// The own user never counts as active, and the SDK is not asked for its state.
bool CallContact::isActive() const {
    return !participant()->isMe() &&
           call_->getCall()->getParticipantCallState(participant()) == vantorel::CallStateCallRunning;
}

bool CallContact::isHost() const {
    // Compares objects, not ids, and a missing host matches nobody.
    const auto host = call_->conferenceHost();
    return host && host == participant();
}

int CallContact::secondsInCall() const {
    return call_->getCall()->getCallDuration(participant());
}

QString CallContact::getCallParticipationText() const {
    return call_->isParticipantInCall(participant()) ? QCoreApplication::translate("CallContact", "In call")
                                                     : QCoreApplication::translate("CallContact", "In lobby");
}

QString CallContact::getCallStatusText() const {
    return call_->getCallStatusText(participant());
}
