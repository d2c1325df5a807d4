// The call-side and participant operations: calls and participants made in memory, DTMF
// tones, missed calls (the entry, the count and its reset), the stored participants that
// stand for conference endpoints and SIP phones, the conference domains and the audio
// device mode.

#include "communication-sdk/Call.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "handlers/directory/PhonebookHandler.h"
#include "messenger/MessengerImpl.h"
#include "misc/Settings.h"
#include "misc/timetext.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vantorel {

// Builds calls and participants as fresh objects in memory, posts call-related requests, and reads
// or resets the missed-call count directly in the main database. The objects get a weak pointer to
// the engine, so they do not keep it alive; the engine itself must be owned by a shared_ptr for
// that pointer to lead anywhere. Participants for conference endpoints and SIP phones come from
// the phone book instead, keyed by SIP id. The count and its reset share one stored timestamp,
// written by the reset and read by the count.
std::shared_ptr<Call> MessengerImpl::createCall() {
    return std::make_shared<Call>(weak_from_this());
}

// A call is made for participants that exist: an empty one is the caller's error, refused
// before the call object would dial it.
std::shared_ptr<Call> MessengerImpl::createCall(std::shared_ptr<Participant> participant) {
    if (!participant) {
        throw std::invalid_argument("createCall: the participant is empty");
    }
    return std::make_shared<Call>(participant, weak_from_this());
}

// One empty entry refuses the whole list, before a call object exists. An empty list passes this
// test and reaches the Call constructor as it is.
std::shared_ptr<Call>
MessengerImpl::createCall(const std::vector<std::shared_ptr<Participant>>& participants) {
    if (std::find(participants.begin(), participants.end(), nullptr) != participants.end()) {
        throw std::invalid_argument("createCall: a participant of the list is empty");
    }
    return std::make_shared<Call>(participants, weak_from_this());
}

// Nothing is looked up or stored here: two calls with the same sipId give two separate objects.
// getSipPhoneParticipant is the way to a participant from the phone book.
std::shared_ptr<Participant> MessengerImpl::createParticipant(const std::string& sipId,
                                                              const std::string& firstName,
                                                              const std::string& lastName,
                                                              ParticipantType type) {
    return std::make_shared<Participant>(sipId, firstName, lastName, type, weak_from_this());
}

// The single name is stored as the last name, with the first name left empty.
std::shared_ptr<Participant> MessengerImpl::createParticipant(const std::string& sipId,
                                                              const std::string& name) {
    return createParticipant(sipId, "", name, TavimoUser);
}

std::string MessengerImpl::sendDtmfTones(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                         const std::string& tones, ResultCallback callback) {
    return postToCore(std::make_shared<SendDtmfTonesReq>(std::move(call), std::move(participant), tones),
                      std::move(callback));
}

std::string MessengerImpl::createEntryForMissedCall(std::shared_ptr<Participant> participant,
                                                    std::shared_ptr<Time> time, ResultCallback callback) {
    // The entry names a stored user, so that the history can show who called.
    if (participant && participant->isTemporary()) {
        // The stored participant replaces the temporary one before the request is built, so the
        // request never carries the temporary object. A null participant skips this step and is
        // posted as null.
        participant = getParticipantFromSipCreate(participant->getSipId(), participant->getType(),
                                                  participant->getFirstName(), participant->getLastName());
    }
    return postToCore(std::make_shared<CreateEntryForMissedCallReq>(std::move(participant), std::move(time)),
                      std::move(callback));
}

std::uint16_t MessengerImpl::getMissedCallCount() {
    checkDatabaseOpen("uint16_t MessengerImpl::getMissedCallCount()", __LINE__);
    const auto database = getMainDatabase();
    // With no reset stored yet, the default 0 places the start of the count at the beginning of
    // time.
    const std::uint64_t resetAt =
        Settings::getValue(database, UserSettingMissedCallResetTimestamp, std::uint64_t{0});
    // The timestamp is stored unsigned but the query takes it signed. Capping it first keeps a
    // huge value from turning negative: the largest 64-bit value would otherwise become -1 in the
    // cast. The clamp below also turns a negative count into 0, and 70000 into 65535.
    const int missed = database->getMissedCallCount(static_cast<std::int64_t>(
        std::min<std::uint64_t>(resetAt, std::numeric_limits<std::int64_t>::max())));
    // A count beyond the type's range shows as its largest value rather than wrapping round.
    return static_cast<std::uint16_t>(std::clamp<int>(missed, 0, std::numeric_limits<std::uint16_t>::max()));
}

// Resets in one of two ways. With a participant, the database resets that person's calls and the
// stored timestamp stays as it was. Without one, the current time in milliseconds becomes the
// timestamp from which getMissedCallCount counts, and no call entry is changed here.
void MessengerImpl::resetMissedCallCount(std::shared_ptr<Participant> participant) {
    checkDatabaseOpen("void MessengerImpl::resetMissedCallCount(std::shared_ptr<Participant>)", __LINE__);
    const auto database = getMainDatabase();
    if (participant) {
        database->resetMissedCallCount(participant->getId());
    } else {
        Settings::setValue(database, UserSettingMissedCallResetTimestamp, currentTimeMs());
    }
}

std::shared_ptr<Participant> MessengerImpl::getConferenceEndpointParticipant(const std::string& sipId,
                                                                             const std::string& firstName,
                                                                             const std::string& lastName) {
    checkDatabaseOpen("std::shared_ptr<Participant> MessengerImpl::getConferenceEndpointParticipant(const "
                      "std::string&, const std::string&, const std::string&)",
                      __LINE__);
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getOrCreateParticipant(ParticipantIdType::SipId, sipId, firstName, lastName,
                                                         ConferenceEndpoint)
                     : nullptr;
}

// Differs from getConferenceEndpointParticipant only in the type handed to the phone book. Both
// give nullptr when there is no phone book handler.
std::shared_ptr<Participant> MessengerImpl::getSipPhoneParticipant(const std::string& sipId,
                                                                   const std::string& firstName,
                                                                   const std::string& lastName) {
    checkDatabaseOpen(
        "std::shared_ptr<Participant> MessengerImpl::getSipPhoneParticipant(const std::string&, const "
        "std::string&, const std::string&)",
        __LINE__);
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getOrCreateParticipant(ParticipantIdType::SipId, sipId, firstName, lastName,
                                                         SipPhone)
                     : nullptr;
}

// This request goes through postToSdk, while the other requests here go through postToCore.
std::string MessengerImpl::getConferenceDomains(ResultCallback callback) {
    return postToSdk(std::make_shared<GetConferenceDomainsReq>(), std::move(callback));
}

void MessengerImpl::setAudioDeviceMode(std::int32_t mode) {
    setAudioDevicePolicy(mode);
}

} // namespace vantorel
