/*
 * Turns the state of one SDK call into values for the call window and passes hang-up requests back
 * to it. updateCallPtr swaps in a newer SDK object and refills the contact list; the getters then
 * ask call_ afresh, many of them through currentParticipants. SDK states and end reasons are
 * translated by two tables indexed by enum value. The host tests compare the own participant from
 * the directory with the host that the SDK call reports, and both may be missing.
 */
#include "tavimo/models/calls/Call.h"

#include "communication-sdk/Call.h"
#include "communication-sdk/Participant.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/calls/CallContact.h"
#include "tavimo/models/calls/CallDirectory.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactList.h"

#include <QCoreApplication>
#include <QDebug>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// The SDK's participant type of a conference endpoint.
constexpr int kConferenceEndpoint = 3;
// vantorel::Call::getParticipantGroup of an active and of a secondary participant.
constexpr int kActiveGroup = 0;
constexpr int kSecondaryGroup = 1;

// By value of vantorel::CallState.
constexpr std::array kStates{CallStatus::NONE,     CallStatus::DIALING,   CallStatus::DIALING,
                             CallStatus::INCOMING, CallStatus::CONNECTED, CallStatus::RUNNING,
                             CallStatus::PAUSED,   CallStatus::PAUSED,    CallStatus::ENDED,
                             CallStatus::FAILED};

// By value of vantorel::CallEndedReason; the missed call has a text of its own per direction.
constexpr std::array kEndReasons{
    QT_TRANSLATE_NOOP("Call", "Hung up"),
    QT_TRANSLATE_NOOP("Call", "Rejected your call"),
    QT_TRANSLATE_NOOP("Call", "Missed call"),
    QT_TRANSLATE_NOOP("Call", "Busy"),
    QT_TRANSLATE_NOOP("Call", "An error occured"),
    QT_TRANSLATE_NOOP("Call", "Unknown reason"),
    QT_TRANSLATE_NOOP("Call", "Contact is not reachable"),
    QT_TRANSLATE_NOOP("Call", "Call cancelled before it was established"),
    QT_TRANSLATE_NOOP("Call", "Call accepted on another device"),
    QT_TRANSLATE_NOOP("Call", "Call rejected on another device"),
};

QString idOf(const Call::ParticipantPtr& participant) {
    return QString::fromStdString(participant->getId());
}

// Shared objects, not equal ids: the SDK hands out one object per participant of a call.
bool sameObject(const Call::ParticipantPtr& first, const Call::ParticipantPtr& second) {
    // Two null pointers do not count as the same, so an unknown own user never passes for an
    // unknown host.
    return first && first == second;
}

} // namespace

// The contact list has to exist before updateCallPtr runs, since that fills it, and call_ is set
// only by updateCallPtr, so the video test comes last. The first current participant alone decides
// isVideo_, which a newer SDK object does not change; only setIsVideo does.
Call::Call(std::shared_ptr<vantorel::Call> call, CallDirectory* directory, QObject* parent)
    : QObject(parent), directory_(directory),
      contactList_(new ContactList(directory->getContactCache(), this)) {
    updateCallPtr(std::move(call));
    const auto current = currentParticipants();
    isVideo_ = !current.empty() && call_->hasVideo(current.front());
}

Call::~Call() = default;

QList<Contact*> Call::contacts() const {
    return contactList_->getContacts();
}

QList<CallContact*> Call::participants() {
    std::vector<ParticipantPtr> people = currentParticipants();
    // The own user is added by hand here and is left out when the directory has no own contact.
    if (const ParticipantPtr own = self()) {
        people.push_back(own);
    }
    std::sort(people.begin(), people.end(), [](const ParticipantPtr& first, const ParticipantPtr& second) {
        return first->getName(vantorel::FirstLast) < second->getName(vantorel::FirstLast);
    });
    // The stable partition keeps the name order within both groups. For example, Ann (in call),
    // Bob (lobby) and Cid (in call) become Bob, Ann, Cid; a plain partition could swap Ann and
    // Cid.
    std::stable_partition(people.begin(), people.end(), [this](const ParticipantPtr& participant) {
        return !isParticipantInCall(participant);
    });
    QList<CallContact*> rows;
    for (ParticipantPtr& participant : people) {
        rows.append(new CallContact(this, std::move(participant)));
    }
    return rows;
}

bool Call::canAddNewParticipant() const {
    const auto current = currentParticipants();
    // all_of is true for an empty list, so without current participants the answer rests on
    // canAddParticipants alone.
    const bool allRunning =
        std::all_of(current.begin(), current.end(), [this](const ParticipantPtr& participant) {
            return call_->getParticipantCallState(participant) == vantorel::CallStateCallRunning;
        });
    return allRunning && call_->canAddParticipants();
}

// A host with a held or secondary participant may not end the call. Otherwise the host may, and so
// may anyone with fewer than two current participants: a guest with one other participant gets
// true, a guest with two gets false.
bool Call::canEndCall() const {
    if (isHostingActiveConference()) {
        return false;
    }
    return sameObject(self(), conferenceHost()) || currentParticipants().size() < 2;
}

bool Call::isMergeAllowed() const {
    return call_->isMergeAllowed();
}

QString Call::callTitle() const {
    const QList<Contact*> shown = contacts();
    if (shown.size() == 1) {
        return shown.front()->screenName();
    }
    QStringList names;
    for (const Contact* contact : shown) {
        names << contact->screenName();
    }
    return names.join(QStringLiteral(", "));
}

QStringList Call::contactIds() const {
    QStringList ids;
    for (const Contact* contact : contacts()) {
        ids << contact->id();
    }
    return ids;
}

bool Call::isExternalConferenceCall() const {
    return getConferenceParticipant() != nullptr;
}

QString Call::getCallStatusText(const QString& contactId) const {
    const ParticipantPtr participant = findCurrent(contactId);
    // An id that matches no current participant, such as one whose call has ended, gets the text
    // for NONE.
    return CallStatus::text(participant ? getCallState(participant) : CallStatus::NONE);
}

QString Call::getCallStatusText(const ParticipantPtr& participant) const {
    return CallStatus::text(getCallState(participant));
}

bool Call::isContactActive(const QString& contactId) const {
    const ParticipantPtr participant = findCurrent(contactId);
    return participant && call_->getParticipantCallState(participant) == vantorel::CallStateCallRunning;
}

// Judged by the first current participant only; a call without any is not incoming.
bool Call::isIncomingCall() const {
    const auto current = currentParticipants();
    return !current.empty() && getCallState(current.front()) == CallStatus::INCOMING;
}

// Stores the switch and announces it, even when the value is unchanged; call_ is not touched here.
// The three switches share one signal, so a change to one makes bindings on the others read again
// too.
void Call::setVideoEnabled(bool enabled) {
    videoEnabled_ = enabled;
    emit DeviceEnabledOrDisabled();
}

void Call::setMicEnabled(bool enabled) {
    micEnabled_ = enabled;
    emit DeviceEnabledOrDisabled();
}

void Call::setSpeakerEnabled(bool enabled) {
    speakerEnabled_ = enabled;
    emit DeviceEnabledOrDisabled();
}

// The call must not be null, as it is read right away. Sorting by id gives the contact list an
// order that does not depend on the one the SDK returns.
void Call::updateCallPtr(std::shared_ptr<vantorel::Call> call) {
    auto current = call->getParticipants(false);
    std::sort(current.begin(), current.end(), [](const ParticipantPtr& first, const ParticipantPtr& second) {
        return first->getId() < second->getId();
    });
    qDebug() << "================ New call ptr for " << QString::fromStdString(call->getId());
    for (const ParticipantPtr& participant : current) {
        qDebug() << QString::fromStdString(participant->getId())
                 << "state: " << int(call->getParticipantCallState(participant))
                 << "inside:" << call->isParticipantInConference(participant);
    }
    contactList_->setParticipants(current);
    // Moved last because the log and the participant list above still read from call; after the
    // move it is empty.
    call_ = std::move(call);
}

QString Call::getCallId() const {
    return QString::fromStdString(call_->getId());
}

// The own user is sorted out first and reads YOU whatever the SDK state. Only a running call is
// refined further: an authenticated participant reads AUTHENTICATED even if the peer is also
// unverified, and the unverified test comes second.
CallStatus::CallState Call::getCallState(const ParticipantPtr& participant) const {
    if (participant->isMe()) {
        return CallStatus::YOU;
    }
    const CallStatus::CallState state =
        ConvertFromInternalStateEnum(call_->getParticipantCallState(participant));
    if (state != CallStatus::RUNNING) {
        return state;
    }
    if (call_->isAuthenticated(participant)) {
        return CallStatus::AUTHENTICATED;
    }
    return call_->isPeerUnverified(participant) ? CallStatus::UNVERIFIED : CallStatus::RUNNING;
}

CallStatus::CallState Call::ConvertFromInternalStateEnum(const vantorel::CallState& state) {
    // The bounds check guards the table access below. The table has ten entries, so value 7 gives
    // PAUSED while 10 falls back to NONE. The entries must stay in the order of the SDK's enum.
    if (state < 0 || state >= int(kStates.size())) {
        qInfo() << "Unknown call state";
        return CallStatus::NONE;
    }
    return kStates[state];
}

// The own user is in the call only while it is a conference. For the others the two tests must
// agree: in a conference the active group is in the call, and without one it is those outside the
// active group.
bool Call::isParticipantInCall(const ParticipantPtr& participant) const {
    const bool conference = call_->isConference();
    if (participant->isMe()) {
        return conference;
    }
    return conference == (call_->getParticipantGroup(participant) == kActiveGroup);
}

int Call::getCallDurationInSeconds(const ParticipantPtr& participant) const {
    return call_->getCallDuration(participant);
}

QString Call::getEndReasonText(const std::shared_ptr<vantorel::Call>& call,
                               const ParticipantPtr& participant) {
    const int reason = call->getCallEndedReason(participant);
    // The table's "Missed call" fits an incoming call; for an outgoing one it was the other side
    // that missed it.
    if (reason == vantorel::CallEndedReasonCallMissed && call->isOutgoing(participant)) {
        return QCoreApplication::translate("Call", "Missed your call");
    }
    // A value outside the table gets the same text as the table's own unknown entry, so both share
    // one translation. The "Call" context must match the one in QT_TRANSLATE_NOOP, or the lookup
    // finds no translation.
    const bool known = reason >= 0 && reason < int(kEndReasons.size());
    return QCoreApplication::translate("Call", known ? kEndReasons[reason] : "Unknown reason");
}

Call::ParticipantPtr Call::getConferenceParticipant() const {
    for (const ParticipantPtr& participant : currentParticipants()) {
        if (participant->getType() == kConferenceEndpoint) {
            return participant;
        }
    }
    return nullptr;
}

// Being the host is not enough: at least one current participant must be paused by the local user
// or belong to the secondary group. canEndCall relies on this to refuse.
bool Call::isHostingActiveConference() const {
    if (!sameObject(self(), conferenceHost())) {
        return false;
    }
    const auto current = currentParticipants();
    return std::any_of(current.begin(), current.end(), [this](const ParticipantPtr& participant) {
        return call_->getParticipantCallState(participant) == vantorel::CallStateCallPausedByMe ||
               call_->getParticipantGroup(participant) == kSecondaryGroup;
    });
}

Call::ParticipantPtr Call::conferenceHost() const {
    ParticipantPtr host;
    // The host is assigned inside the callback, so it stays null if the SDK call fails before the
    // assignment.
    callSdk("getConferenceHost", [this, &host] { host = call_->getConferenceHost(); });
    return host;
}

void Call::hangUp(const QString& contactId) {
    // The loop runs over its own copy of the list, so a hang-up that changes the SDK's
    // participants does not disturb it. An id without a match does nothing.
    for (const ParticipantPtr& participant : currentParticipants()) {
        if (idOf(participant) == contactId) {
            qDebug() << "Hanging up " << contactId;
            callSdk("doHangup", [this, &participant] { call_->doHangup(participant); });
        }
    }
}

void Call::endCall() {
    callSdk("doHangup", [this] { call_->doHangup(nullptr); });
}

void Call::hangupPrimaryAndResumeSecondary() {
    qInfo() << "Resuming secondary call";
    // The order matters: the active participants are hung up before the held call is resumed, so
    // the merge comes after they have been asked to leave. All steps share one callback, so an
    // exception from a hang-up skips the resume and the merge.
    callSdk("Resuming secondary call", [this] {
        for (const ParticipantPtr& participant : call_->getActiveParticipants()) {
            call_->doHangup(participant);
        }
        call_->doResume(nullptr);
        call_->doMerge();
    });
}

std::vector<Call::ParticipantPtr> Call::currentParticipants() const {
    return call_->getParticipants(false);
}

// Null when the directory has no own contact; callers have to allow for that.
Call::ParticipantPtr Call::self() const {
    const Contact* own = directory_->getSelf();
    return own ? own->participant() : nullptr;
}

Call::ParticipantPtr Call::findCurrent(const QString& contactId) const {
    for (const ParticipantPtr& participant : currentParticipants()) {
        if (idOf(participant) == contactId) {
            return participant;
        }
    }
    return nullptr;
}
