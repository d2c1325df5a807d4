// The engine operations that the domain objects call. Those whose own work is not part of
// this build yet throw std::logic_error naming the operation, so that nothing is silently
// skipped.

#include "messenger/MessengerImpl.h"

#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "handlers/ChatHandler.h"
#include "handlers/PhonebookHandler.h"
#include "handlers/ServiceLocator.h"
#include "messenger/requests/RoomMessages.h"
#include "misc/log.h"
#include "objects/MessageNormal.h"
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

bool MessengerImpl::isAdminSupported(const std::vector<std::shared_ptr<BaseParticipant>>& participants) {
    BaseParticipantList members;
    for (const auto& participant : participants) {
        members.add(participant);
    }
    return ChatHandler::isAdminSupportedByAll(*this, members.getAllParticipants(true));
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

std::string MessengerImpl::markRoomAsRead(std::shared_ptr<Room> room, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::markRoomAsRead(std::shared_ptr<Room>, ResultCallback)", __LINE__);
    return postToCore(std::make_shared<RoomMarkAsReadReq>(std::move(room)), std::move(callback));
}

std::string MessengerImpl::deleteRoom(std::shared_ptr<Room> room, ForceDeleteRoom force, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::deleteRoom(std::shared_ptr<Room>, ForceDeleteRoom, ResultCallback)",
                      __LINE__);
    VLOG(1, "deleteRoom(%s)", room ? room->getRoomId().c_str() : "");
    return postToCore(std::make_shared<RoomDeleteReq>(std::move(room), force), std::move(callback));
}

std::string MessengerImpl::setDraft(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> draft,
                                    ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::setDraft(std::shared_ptr<Room>, std::shared_ptr<MessageNormal>, "
                      "ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<RoomSetDraftReq>(std::move(room), std::move(draft)), std::move(callback));
}

std::string MessengerImpl::getDraft(std::shared_ptr<Room> room, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getDraft(std::shared_ptr<Room>, ResultCallback)", __LINE__);
    return postToCore(std::make_shared<RoomGetDraftReq>(std::move(room)), std::move(callback));
}

std::string MessengerImpl::deleteDraft(std::shared_ptr<Room> room, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::deleteDraft(std::shared_ptr<Room>, ResultCallback)", __LINE__);
    return postToCore(std::make_shared<RoomDeleteDraftReq>(std::move(room)), std::move(callback));
}

void MessengerImpl::sendComposing(std::shared_ptr<Room> room) {
    postToCore(std::make_shared<RoomComposeReq>(std::move(room)));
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

std::string MessengerImpl::editMessage(std::shared_ptr<MessageNormal> message, const std::string& text,
                                       ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::editMessage(std::shared_ptr<MessageNormal>, const std::string&, "
                      "ResultCallback)",
                      __LINE__);
    // The text is the user's: it never goes into the log.
    VLOG(1, "editMessage(%s, '***')", message ? message->getMessageId().c_str() : "");
    return postToCore(std::make_shared<RoomEditMessageReq>(std::move(message), text), std::move(callback));
}

std::string MessengerImpl::deleteMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::deleteMessage(std::shared_ptr<MessageNormal>, ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<RoomDeleteMessageReq>(std::move(message)), std::move(callback));
}

std::string MessengerImpl::toggleEmojiReaction(std::shared_ptr<MessageNormal> message, const std::string& emoji,
                                               ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::toggleEmojiReaction(std::shared_ptr<MessageNormal>, const "
                      "std::string&, ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<ToggleEmojiReactionReq>(std::move(message), emoji), std::move(callback));
}

void MessengerImpl::setExpiryTimes() {
    if (const auto chat = underLock(mChatHandler)) {
        chat->setExpiryTimes();
    }
}

void MessengerImpl::notifyMessageTimerStarted(std::shared_ptr<MessageNormal>) {
    notAvailable("notifyMessageTimerStarted");
}

} // namespace vantorel
