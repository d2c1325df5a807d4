// The facade's directory, lookup, SIP address and call history methods.

#include "communication-sdk/Messenger.h"
#include "messenger/MessengerImpl.h"

namespace vantorel {

// The criteria come packed in a query object, and a null one is not caught here. The overload
// below has its own engine method, so neither is built on the other.
std::string Messenger::getUsersInPhonebook(std::shared_ptr<PhonebookQuery> query, ResultCallback callback) {
    return engine().getUsersInPhonebook(std::move(query), std::move(callback));
}

// Company and department are both strings and the two flags both bools, so only their position
// tells them apart; the forward has to keep the same order.
std::string Messenger::getUsersInPhonebook(std::string company, std::string department, bool messagingOnly,
                                           bool includeUnregistered, PhonebookSortOrder sortOrder,
                                           ResultCallback callback) {
    return engine().getUsersInPhonebook(company, department, messagingOnly, includeUnregistered, sortOrder,
                                        std::move(callback));
}

std::string Messenger::getCompanyAndDepartment(std::shared_ptr<PhonebookQuery> query,
                                               ResultCallback callback) {
    return engine().getCompanyAndDepartment(std::move(query), std::move(callback));
}

// Offers the messaging flag as the single criterion; a caller that needs others passes a query.
std::string Messenger::getCompanyAndDepartment(bool messagingOnly, ResultCallback callback) {
    return engine().getCompanyAndDepartment(messagingOnly, std::move(callback));
}

std::string Messenger::getEmergencyLists(ResultCallback callback) {
    return engine().getEmergencyLists(std::move(callback));
}

std::string Messenger::getTeams(ResultCallback callback) {
    return engine().getTeams(std::move(callback));
}

std::string Messenger::getTeamMembers(std::shared_ptr<Team> team, ResultCallback callback) {
    return engine().getTeamMembers(std::move(team), std::move(callback));
}

// The other two overloads end up here, so this is the one place where getFavorites reaches the
// engine.
std::string Messenger::getFavorites(PhonebookSortOrder sortOrder, ResultCallback callback) {
    return engine().getFavorites(sortOrder, std::move(callback));
}

// Sorts by first name when the caller gives no order. The call with two arguments resolves to the
// overload above, so this does not call itself.
std::string Messenger::getFavorites(ResultCallback callback) {
    return getFavorites(PhonebookSortOrder::FirstName, std::move(callback));
}

// A default-constructed callback takes the place of the missing one, so the engine has to cope
// with that value.
std::string Messenger::getFavorites(PhonebookSortOrder sortOrder) {
    return getFavorites(sortOrder, ResultCallback());
}

// The lookups by id from here to getRoomFromRoomId take no callback: the returned pointer is the
// whole answer, and the facade does not test it for null.
std::shared_ptr<Team> Messenger::getTeam(std::string teamId) {
    return engine().getTeam(teamId);
}

std::shared_ptr<MessageNormal> Messenger::getMessage(std::string messageId) {
    return engine().getMessage(messageId);
}

std::shared_ptr<Attachment> Messenger::getAttachment(std::string attachmentId) {
    return engine().getAttachment(attachmentId);
}

std::shared_ptr<Room> Messenger::getRoomFromRoomId(std::string roomId) {
    return engine().getRoomFromRoomId(roomId);
}

void Messenger::setUserAsFavorite(std::shared_ptr<Participant> participant, bool favorite) {
    engine().setUserAsFavorite(std::move(participant), favorite);
}

// The returned string is the only answer, as there is no callback; getLogoPathAsync hands one on
// to the engine instead.
std::string Messenger::getLogoPath(std::shared_ptr<Participant> participant) {
    return engine().getLogoPath(std::move(participant));
}

std::string Messenger::getLogoPathAsync(std::shared_ptr<Participant> participant, ResultCallback callback) {
    return engine().getLogoPathAsync(std::move(participant), std::move(callback));
}

// No parsing happens in the facade: this and the next three methods pass the address on unchanged,
// so empty or malformed text is the engine's to handle.
std::string Messenger::getSipUri(std::string address) {
    return engine().getSipUri(address);
}

std::string Messenger::getSipDisplayName(std::string address) {
    return engine().getSipDisplayName(address);
}

std::string Messenger::getSipUsername(std::string address) {
    return engine().getSipUsername(address);
}

std::string Messenger::getSipDomain(std::string address) {
    return engine().getSipDomain(address);
}

// A lone count selects this overload; it is forwarded unchecked, also when it is zero or negative.
std::shared_ptr<CallHistory> Messenger::getCallHistory(std::int32_t count) {
    return engine().getCallHistory(count);
}

std::shared_ptr<CallHistory> Messenger::getCallHistory(std::shared_ptr<Participant> participant,
                                                       std::int32_t count) {
    return engine().getCallHistory(std::move(participant), count);
}

void Messenger::clearCallHistory(std::string callId) {
    engine().clearCallHistory(callId);
}

std::shared_ptr<FavoriteCallHistory> Messenger::getFavoriteCallHistory(std::int32_t count) {
    return engine().getFavoriteCallHistory(count);
}

std::string Messenger::getConferenceDomains(ResultCallback callback) {
    return engine().getConferenceDomains(std::move(callback));
}

std::shared_ptr<Participant>
Messenger::getConferenceEndpointParticipant(std::string sipId, std::string firstName, std::string lastName) {
    return engine().getConferenceEndpointParticipant(sipId, firstName, lastName);
}

// The parameters are the same as those of getConferenceEndpointParticipant, so a mix-up of the two
// compiles; only the engine method behind them differs.
std::shared_ptr<Participant> Messenger::getSipPhoneParticipant(std::string sipId, std::string firstName,
                                                               std::string lastName) {
    return engine().getSipPhoneParticipant(sipId, firstName, lastName);
}

std::shared_ptr<Time> Messenger::getTimestampOfPhonebook() {
    return engine().getTimestampOfPhonebook();
}

void Messenger::resetMissedCallCount(std::shared_ptr<Participant> participant) {
    engine().resetMissedCallCount(std::move(participant));
}

// The time is the one the caller gives and is not read from a clock here; null pointers pass
// through to the engine.
std::string Messenger::createEntryForMissedCall(std::shared_ptr<Participant> participant,
                                                std::shared_ptr<Time> time, ResultCallback callback) {
    return engine().createEntryForMissedCall(std::move(participant), std::move(time), std::move(callback));
}

} // namespace vantorel
