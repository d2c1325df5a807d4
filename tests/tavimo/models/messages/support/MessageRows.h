#pragma once

// Rows for message lists: chat message views of the SDK's own messages at chosen local times,
// and an owner whose open room is a room view with its selection of send times.

#include "SdkChat.h"
#include "SdkDirectory.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/messages/MessageSubjectChanged.h"
#include "tavimo/models/rooms/Room.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <memory>
#include <string>
#include <utility>

namespace messagestest {

// Milliseconds since the epoch of a local time on a day of November 2023.
inline qint64 at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2023, 11, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Views of stored messages of room r1, children of one room view.
class MessageRows {
public:
    MessageRows() : room(std::make_unique<RoomView>(chat.room())) {}

    MessageNormal* message(const std::string& id, qint64 sent, const std::string& userId = kAnn) {
        return new MessageNormal(
            chat.message({.id = id, .userId = userId, .content = "text " + id, .sent = sent}), room.get());
    }
    MessageSubjectChanged* subjectChange(const std::string& subject, qint64 sent) {
        auto change = std::make_shared<vantorel::MessageSubjectChange>(subject, chat.engine);
        change->setSent(sent);
        change->setRoomId("r1");
        return new MessageSubjectChanged(change, room.get());
    }

    SdkChat chat;
    std::unique_ptr<RoomView> room;
};

// The room service as message views and lists see it: the view of a room over the engine, its
// open room (or none) as the property "activeRoom", whose selection a list reads and changes.
class RoomOwner : public QObject {
public:
    // Over a messenger of its own on the engine: going, it stops the engine.
    RoomOwner(std::shared_ptr<vantorel::Room> sdkRoom, std::shared_ptr<vantorel::MessengerImpl> engine)
        : ownMessenger(std::make_unique<contactstest::EngineMessenger>(std::move(engine))),
          messenger(*ownMessenger), cache(&messenger), room(std::move(sdkRoom), &messenger, &cache) {
        setActive(true);
    }
    // Over the application's messenger of a running engine, which outlives the owner.
    RoomOwner(std::shared_ptr<vantorel::Room> sdkRoom, vantorel::Messenger& application)
        : messenger(application), cache(&messenger), room(std::move(sdkRoom), &messenger, &cache) {
        setActive(true);
    }
    explicit RoomOwner(SdkChat& chat) : RoomOwner(chat.room(), chat.engine) {}

    void setActive(bool active) { setProperty("activeRoom", QVariant::fromValue(active ? &room : nullptr)); }
    MessageSelection& selection() { return *room.getMessageSelection(); }

    std::unique_ptr<contactstest::EngineMessenger> ownMessenger;
    vantorel::Messenger& messenger;
    ContactCache cache;
    Room room;
};

} // namespace messagestest
