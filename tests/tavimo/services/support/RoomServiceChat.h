#pragma once

// A room service over the stored chat of the own user with Ann and Bob (room r1, "Plans"),
// read back as the SDK hands it out, whose notification batches are recorded. Contact ids
// resolve to the stored people and to the teams a test hands in.

#include "MessengerDirectory.h"
#include "SdkChat.h"
#include "SdkDirectory.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Request.h"
#include "communication-sdk/RoomStatus.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/Message.h"
#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/messages/MessageTypes.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace roomservicetest {

inline std::shared_ptr<vantorel::Request> request(vantorel::CommonHeaderType type) {
    return std::make_shared<vantorel::Request>(type);
}

// A room service over the stored chat of the own user with Ann and Bob (room r1, "Plans"),
// whose notification batches are recorded.
struct Chat {
    messagestest::SdkChat sdk;
    contactstest::EngineMessenger messenger{sdk.engine};
    ContactCache cache{&messenger};
    MessengerDirectory directory{&messenger, nullptr};
    StackModel stack;
    mutable std::mutex mutex;
    std::vector<NotificationBatcher::Messages> batches;
    std::unique_ptr<RoomService> service;

    explicit Chat(RoomServiceOptions options = {}, ContactService* contactService = nullptr) {
        options.sdk = &messenger;
        options.contacts = &cache;
        if (options.directory == nullptr && contactService == nullptr) {
            options.directory = &directory;
        }
        options.notify = [this](const NotificationBatcher::Messages& messages) {
            const std::lock_guard lock(mutex);
            batches.push_back(messages);
        };
        service = std::make_unique<RoomService>(nullptr, contactService, &stack, nullptr, options);
    }
    ~Chat() { service.reset(); }

    std::size_t batchCount() const {
        const std::lock_guard lock(mutex);
        return batches.size();
    }

    void storeRoom(const std::string& id, int status = vantorel::RoomStatusCreated,
                   const std::string& subject = {}, int favourite = 0) {
        sdk.sql("DELETE FROM rooms WHERE id = ?;", {id});
        sdk.storeRoom(
            {.id = id, .subject = subject.empty() ? id : subject, .favorite = favourite, .created = status});
    }
    // The SDK room as stored, with the message (when given) as its last one.
    std::shared_ptr<vantorel::Room> room(const std::string& id,
                                         const std::shared_ptr<vantorel::Message>& last = {}) {
        auto room = sdk.room(id);
        if (last) {
            room->setLastMessage(last);
        }
        return room;
    }
    std::shared_ptr<vantorel::MessageNormal> message(const std::string& id, const std::string& roomId,
                                                     const std::string& sender, std::int64_t sent) {
        return sdk.message({.id = id, .roomId = roomId, .userId = sender, .sent = sent});
    }
    // The room list answer of these rooms.
    void receive(const std::vector<std::shared_ptr<vantorel::Room>>& rooms) {
        service->HandleReceivedRooms(std::make_shared<vantorel::GetRoomListResp>(
            request(vantorel::CommonHeaderType::GET_ROOM_LIST), rooms));
    }
    QStringList roomIds() const {
        QStringList ids;
        for (const Room* room : service->roomList()) {
            ids << room->roomId();
        }
        return ids;
    }
    // Opens the room's page, which makes it the open room.
    void open(const QString& roomId) { stack.push(new RoomPage(service->getRoom(roomId))); }
    void arrive(const std::shared_ptr<vantorel::MessageNormal>& message,
                const std::shared_ptr<vantorel::Room>& room) {
        service->MessageReceivedEvent(std::make_shared<vantorel::MessageReceived>(message, room, false));
    }
    // The open room's rows as ids, with "new" for the new-messages divider; date dividers
    // are left out.
    QStringList rows() const {
        QStringList ids;
        MessageList* list = service->getMessageList();
        for (int index = 0; index < list->size(); ++index) {
            const Message* row = list->at(index);
            if (row->messageType() == MessageTypes::NEW_MESSAGES_DIVIDER) {
                ids << QStringLiteral("new");
            } else if (row->messageType() != MessageTypes::DATE_DIVIDER) {
                ids << row->getId();
            }
        }
        return ids;
    }
    // The open room's message ids, newest first.
    QStringList messageIds() const { return rows().filter(QRegularExpression(QStringLiteral("^m"))); }
    QStringList unreadIds() const {
        QStringList ids;
        MessageList* list = service->getUnreadMessagesList();
        for (int index = 0; index < list->size(); ++index) {
            if (!list->at(index)->getId().isEmpty()) {
                ids << list->at(index)->getId();
            }
        }
        return ids;
    }
    void markRead(const std::string& messageId) { sdk.setColumn(messageId, "read", vantorel::test::kNow); }
};

} // namespace roomservicetest
