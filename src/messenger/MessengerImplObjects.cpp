// The engine operations that the domain objects call. Those whose own work is not part of
// this build yet throw std::logic_error naming the operation, so that nothing is silently
// skipped.

#include "messenger/MessengerImpl.h"

#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "handlers/PhonebookHandler.h"
#include "handlers/ServiceLocator.h"
#include "messenger/requests/RoomMessages.h"
#include "misc/log.h"
#include "objects/Room.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

[[noreturn]] void notAvailable(const char* operation) {
    throw std::logic_error(std::string("MessengerImpl::") + operation + " is not available in this build");
}

} // namespace

std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserId(const std::string& userId) {
    checkDatabaseOpen("std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserId(const std::string&)",
                      __LINE__);
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getParticipantIfExists(ParticipantIdType::UserId, userId) : nullptr;
}

std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserIdCreate(const std::string& userId,
                                                                           ParticipantType type,
                                                                           const std::string& firstName,
                                                                           const std::string& lastName) {
    checkDatabaseOpen("std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserIdCreate(const "
                      "std::string&, ParticipantType, const std::string&, const std::string&)",
                      __LINE__);
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getOrCreateParticipant(ParticipantIdType::UserId, userId, firstName, lastName, type)
                     : nullptr;
}

std::shared_ptr<Participant> MessengerImpl::getOwnParticipant() {
    const auto keys = mServiceLocator ? mServiceLocator->get<KeysAndCertificatesHandler>() : nullptr;
    const auto phonebook = mPhonebookHandler;
    const std::string userId = keys ? keys->getUserId() : std::string();
    if (userId.empty() || !phonebook || !isDatabaseOpen()) {
        return nullptr;
    }
    return phonebook->getParticipantIfExists(ParticipantIdType::UserId, userId);
}

std::shared_ptr<Room> MessengerImpl::createRoom(bool ownAdmin, const std::string& subject) {
    checkDatabaseOpen("std::shared_ptr<Room> MessengerImpl::createRoom(bool, const std::string&)", __LINE__);
    const auto db = getMainDatabase();
    const auto keys = mServiceLocator ? mServiceLocator->get<KeysAndCertificatesHandler>() : nullptr;
    const std::string userId = keys ? keys->getUserId() : std::string();
    const auto at = userId.find('@');
    const std::string domain = at == std::string::npos ? std::string() : userId.substr(at + 1);
    const Room fresh(ownAdmin, weak_from_this());
    db->insertRoom(domain, fresh.getRoomId(), "");
    db->setRoomSubject(subject, fresh.getRoomId());
    db->setRoomAdmin(ownAdmin ? 1 : 0, fresh.getRoomId());
    VLOG(1, "Create room - %s", fresh.getRoomId().c_str());
    sendEvent(std::make_shared<RoomListUpdated>());
    return std::make_shared<Room>(fresh.getRoomId(), db, weak_from_this());
}

std::shared_ptr<Team> MessengerImpl::getTeam(const std::string& teamId) {
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getTeam(teamId) : nullptr;
}

bool MessengerImpl::isAdminSupported(const std::vector<std::shared_ptr<BaseParticipant>>&) {
    notAvailable("isAdminSupported");
}

void MessengerImpl::notifyFavoriteRoomsUpdated() {
    notAvailable("notifyFavoriteRoomsUpdated");
}

std::string MessengerImpl::setParticipants(std::shared_ptr<Room>, const BaseParticipantList&, ResultCallback) {
    notAvailable("setParticipants");
}

std::string MessengerImpl::setParticipants(std::shared_ptr<Room>, const BaseParticipantList&,
                                           const BaseParticipantList&, ResultCallback) {
    notAvailable("setParticipants");
}

std::string MessengerImpl::addParticipant(std::shared_ptr<Room>, std::shared_ptr<Participant>, ResultCallback) {
    notAvailable("addParticipant");
}

std::string MessengerImpl::addParticipants(std::shared_ptr<Room>, const std::vector<std::shared_ptr<Participant>>&,
                                           ResultCallback) {
    notAvailable("addParticipants");
}

std::string MessengerImpl::addParticipants(std::shared_ptr<Room>, const std::vector<std::shared_ptr<Participant>>&,
                                           std::int32_t, ResultCallback) {
    notAvailable("addParticipants");
}

std::string MessengerImpl::addParticipants(std::shared_ptr<Room>, const std::vector<std::shared_ptr<Participant>>&,
                                           const std::vector<std::shared_ptr<Participant>>&, ResultCallback) {
    notAvailable("addParticipants");
}

std::string MessengerImpl::addBaseParticipants(std::shared_ptr<Room>, const BaseParticipantList&,
                                               const BaseParticipantList&, ResultCallback) {
    notAvailable("addBaseParticipants");
}

std::string MessengerImpl::addTeam(std::shared_ptr<Room>, std::shared_ptr<Team>, ResultCallback) {
    notAvailable("addTeam");
}

std::string MessengerImpl::removeParticipant(std::shared_ptr<Room>, std::shared_ptr<Participant>, ResultCallback) {
    notAvailable("removeParticipant");
}

std::string MessengerImpl::removeParticipants(std::shared_ptr<Room>,
                                              const std::vector<std::shared_ptr<Participant>>&, ResultCallback) {
    notAvailable("removeParticipants");
}

std::string MessengerImpl::removeTeam(std::shared_ptr<Room>, std::shared_ptr<Team>, ResultCallback) {
    notAvailable("removeTeam");
}

std::string MessengerImpl::setAdmin(std::shared_ptr<Room>, std::shared_ptr<Participant>, std::int32_t,
                                    ResultCallback) {
    notAvailable("setAdmin");
}

std::string MessengerImpl::setSubject(std::shared_ptr<Room>, const std::string&, ResultCallback) {
    notAvailable("setSubject");
}

std::string MessengerImpl::sendMessage(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> message,
                                       ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::sendMessage(std::shared_ptr<Room>, std::shared_ptr<MessageNormal>, "
                      "ResultCallback)",
                      __LINE__);
    // The text is the user's: it never goes into the log.
    VLOG(1, "sendMessage(%s, '***')", room ? room->getRoomId().c_str() : "");
    return postToCore(std::make_shared<RoomSendMessageReq>(std::move(room), std::move(message)), std::move(callback));
}

std::string MessengerImpl::getMessages(std::shared_ptr<MessageQuery>, std::uint32_t, std::uint32_t,
                                       ResultCallback) {
    notAvailable("getMessages");
}

std::string MessengerImpl::getAttachments(std::shared_ptr<Room>, bool, ResultCallback) {
    notAvailable("getAttachments");
}

std::string MessengerImpl::markRoomAsRead(std::shared_ptr<Room> room, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::markRoomAsRead(std::shared_ptr<Room>, ResultCallback)", __LINE__);
    return postToCore(std::make_shared<RoomMarkAsReadReq>(std::move(room)), std::move(callback));
}

std::string MessengerImpl::deleteRoom(std::shared_ptr<Room>, ForceDeleteRoom, ResultCallback) {
    notAvailable("deleteRoom");
}

std::string MessengerImpl::setDraft(std::shared_ptr<Room>, std::shared_ptr<MessageNormal>, ResultCallback) {
    notAvailable("setDraft");
}

std::string MessengerImpl::getDraft(std::shared_ptr<Room>, ResultCallback) {
    notAvailable("getDraft");
}

std::string MessengerImpl::deleteDraft(std::shared_ptr<Room>, ResultCallback) {
    notAvailable("deleteDraft");
}

void MessengerImpl::sendComposing(std::shared_ptr<Room> room) {
    postToCore(std::make_shared<RoomComposeReq>(std::move(room)));
}

std::shared_ptr<MessageNormal> MessengerImpl::getMessage(const std::string&) {
    notAvailable("getMessage");
}

std::int32_t MessengerImpl::getAttachmentSizeLimitMB() {
    checkDatabaseOpen("std::int32_t MessengerImpl::getAttachmentSizeLimitMB()", __LINE__);
    constexpr std::int32_t kUnsetLimitMB = 100;
    const auto keys = mServiceLocator ? mServiceLocator->get<KeysAndCertificatesHandler>() : nullptr;
    const std::string userId = keys ? keys->getUserId() : std::string();
    const auto at = userId.find('@');
    const DatabaseResult rows =
        getMainDatabase()->getAttachmentMaxSize(at == std::string::npos ? std::string() : userId.substr(at + 1));
    if (rows.empty() || rows.front().isNull("attachment_max_size")) {
        return kUnsetLimitMB;
    }
    return static_cast<std::int32_t>(rows.front().getInt("attachment_max_size"));
}

std::string MessengerImpl::editMessage(std::shared_ptr<MessageNormal>, const std::string&, ResultCallback) {
    notAvailable("editMessage");
}

std::string MessengerImpl::deleteMessage(std::shared_ptr<MessageNormal>, ResultCallback) {
    notAvailable("deleteMessage");
}

std::string MessengerImpl::toggleEmojiReaction(std::shared_ptr<MessageNormal>, const std::string&, ResultCallback) {
    notAvailable("toggleEmojiReaction");
}

void MessengerImpl::setExpiryTimes() {
    notAvailable("setExpiryTimes");
}

void MessengerImpl::notifyMessageTimerStarted(std::shared_ptr<MessageNormal>) {
    notAvailable("notifyMessageTimerStarted");
}

void MessengerImpl::storeAttachmentCryptoParams(std::shared_ptr<Attachment>) {
    notAvailable("storeAttachmentCryptoParams");
}

std::string MessengerImpl::getLogoDirectory() {
    notAvailable("getLogoDirectory");
}

std::string MessengerImpl::getLogoPathAsync(std::shared_ptr<Participant>, ResultCallback) {
    notAvailable("getLogoPathAsync");
}

void MessengerImpl::notifyFavoriteListUpdated() {
    notAvailable("notifyFavoriteListUpdated");
}

std::string MessengerImpl::getTeamMembers(std::shared_ptr<Team>, ResultCallback) {
    notAvailable("getTeamMembers");
}

} // namespace vantorel
