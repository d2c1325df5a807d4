// The transport's chat callbacks that carry no topic of their own, the ones whose topic this
// build does not have yet, and the look-ups the chat passes share.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "misc/sipUserIdConversion.h"
#include "objects/MessageLoader.h"
#include "objects/MessageMetadata.h"
#include "objects/RoomLoader.h"
#include "transports/TransportBase.h"

namespace vantorel {

namespace {

// An id without an '@' counts as a domain itself: both "a@b" and "b" give "b", so isInOwnDomain
// treats them as equal.
std::string domainOf(const std::string& userId) {
    const auto at = userId.find('@');
    return at == std::string::npos ? userId : userId.substr(at + 1);
}

int64_t millisecondsOrZero(const std::shared_ptr<Time>& time) {
    // The metadata holds plain numbers, so a limit that is not set is passed on as 0.
    return time ? time->getMilliseconds() : 0;
}

} // namespace

bool ChatHandler::isNormalKind(int type) {
    // Accepts type 0 and the types 6 to 10. The types 5 and 11 lie just outside.
    return type == 0 || (type >= 6 && type <= 10);
}

// ---- Callbacks of the frame ----

void ChatHandler::storeReceivedGlobalId(std::string globalId) {
    // A message's own commit records it already; the read spares a write of nothing.
    if (const auto db = database(); db && !db->isMessageReceived(globalId)) {
        db->addReceivedGlobalId(globalId);
    }
}

std::shared_ptr<Participant> ChatHandler::getParticipantFromSip(std::string sipAddress, std::string firstPart,
                                                                std::string secondPart) {
    const auto engine = engine_.lock();
    const std::string userId = sipIdToUserId(sipAddress);
    // An address that yields no user id must not create a participant, so the caller gets null, as
    // it does when the engine is gone.
    if (!engine || userId.empty()) {
        return nullptr;
    }
    return engine->getParticipantFromUserIdCreate(userId, TavimoUser, firstPart, secondPart);
}

std::shared_ptr<Team> ChatHandler::getTeam(std::string teamId) {
    const auto engine = engine_.lock();
    return engine ? engine->getTeam(teamId) : nullptr;
}

void ChatHandler::onParticipantDeviceRemoved() {
    triggerPoll();
}

void ChatHandler::onFullStateReceived(std::string roomId) {
    const auto room = getRoom(roomId);
    if (!room) {
        // The transport can only sync a room the database knows.
        VLOG_WARNING("Full state received for unknown room %s", roomId.c_str());
        return;
    }
    // The room may be known while no transport is set. The request is then dropped silently.
    if (transport_) {
        transport_->syncRoom(room, 1);
    }
}

bool ChatHandler::isReadStatusForAll() {
    const auto engine = engine_.lock();
    // Without an engine the feature counts as switched off.
    return engine && engine->isFeatureEnabled(FeatureReadStatusForAll);
}

bool ChatHandler::isSendDeliveredImdn() {
    return false;
}

bool ChatHandler::isInOwnDomain(std::shared_ptr<Participant> participant) {
    if (!participant) {
        return false;
    }
    return domainOf(participant->getId()) == domainOf(ownUserId());
}

std::shared_ptr<MessageMetadata> ChatHandler::getMessageMetadata(std::shared_ptr<Message> message) {
    const auto normal = std::dynamic_pointer_cast<MessageNormal>(message);
    // Covers a null message as well as one of another class. The caller gets default metadata and
    // never a null pointer.
    if (!normal) {
        return std::make_shared<MessageMetadata>();
    }
    return std::make_shared<MessageMetadata>(normal->getVisibleDuration(),
                                             millisecondsOrZero(normal->getVisibleNotAfter()),
                                             millisecondsOrZero(normal->getVisibleNotBefore()));
}

void ChatHandler::onLiveChatMessageReceived(std::shared_ptr<Participant> sender) {
    send(std::make_shared<LiveChatMessageReceived>(std::move(sender)));
}

// ---- Shared look-ups ----

std::shared_ptr<Room> ChatHandler::getRoom(const std::string& roomId) {
    const auto db = database();
    // Null stands for no database, an empty id or a room that was not found. Callers such as
    // onFullStateReceived and reloadRoom depend on being able to test for it.
    if (!db || roomId.empty()) {
        return nullptr;
    }
    // Nothing is cached here: each call goes through the loader, so changes to a returned room do
    // not show up in a later look-up by themselves.
    return RoomLoader(db, engine_.lock()).getRoom(roomId);
}

std::shared_ptr<Message> ChatHandler::getMessage(const std::string& messageId) {
    const auto db = database();
    if (!db || messageId.empty()) {
        return nullptr;
    }
    return MessageLoader(db, engine_.lock()).getMessage(messageId);
}

std::shared_ptr<MessageNormal> ChatHandler::getNormalMessage(const std::string& messageId, bool onlyTypeNormal) {
    const auto message = getMessage(messageId);
    if (!message) {
        return nullptr;
    }
    const int type = message->getMessageType();
    // With the flag set only type 0 passes; without it all types accepted by isNormalKind do. Type
    // 7 is therefore returned for false and refused for true, and type 3 is refused both ways.
    if (onlyTypeNormal ? type != 0 : !isNormalKind(type)) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<MessageNormal>(message);
}

std::shared_ptr<Room> ChatHandler::getRoomByGlobalId(const std::string& globalId) {
    const auto db = database();
    const DatabaseResult rows = db ? db->getRoomIdByGlobalId(globalId) : DatabaseResult{};
    // The global id is translated to our room id first, and the room is then loaded the usual way,
    // so a row whose room cannot be loaded also ends in null.
    return rows.empty() ? nullptr : getRoom(rows.front().getText("roomid"));
}

std::shared_ptr<MessageNormal> ChatHandler::getMessageByGlobalId(const std::string& globalId) {
    const auto db = database();
    // An empty global id is not looked up at all, so it can never match a stored message.
    const DatabaseResult rows = db && !globalId.empty() ? db->getMessageByGlobalId(globalId) : DatabaseResult{};
    return rows.empty() ? nullptr : getNormalMessage(rows.front().getText("messageid"), false);
}

std::shared_ptr<Participant> ChatHandler::getOwnParticipant() {
    // Kept after the first success. While the engine has no answer the member stays null, and the
    // next call asks again.
    if (!ownParticipant_) {
        if (const auto engine = engine_.lock()) {
            ownParticipant_ = engine->getOwnParticipant();
        }
    }
    return ownParticipant_;
}

std::string ChatHandler::ownUserId() {
    const auto own = getOwnParticipant();
    // Empty as long as the own participant is unknown, so callers have to expect that.
    return own ? own->getId() : std::string();
}

int ChatHandler::getRoomStatus(const std::string& roomId) {
    const auto db = database();
    const DatabaseResult rows = db ? db->getRoomStatus(roomId) : DatabaseResult{};
    // 0 is returned for an unknown room and a missing database too, so it cannot be told apart
    // from a stored 0.
    return rows.empty() ? 0 : static_cast<int>(rows.front().getInt("created"));
}

void ChatHandler::reloadRoom(const std::shared_ptr<Room>& room) {
    if (!room) {
        return;
    }
    VLOG(2, "Reloading room %s", room->getRoomId().c_str());
    // The fresh state is copied into the existing object, so everyone who shares this pointer sees
    // it. If the room cannot be loaded, the old content stays.
    if (const auto loaded = getRoom(room->getRoomId())) {
        *room = *loaded;
    }
}

} // namespace vantorel
