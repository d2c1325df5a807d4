#pragma once

// The SDK's side of the message view tests: a keyed main database with a group room "r1"
// ("Plans") of the own user Mia Meyer with Ann Lee and Bob Stone, each on a device that can
// message, edit and delete, and an engine whose person look-ups and features answer from it.
// Messages and rooms are the SDK's own objects, read from the database. The edits, deletes
// and reactions that the views ask of the engine are recorded.

#include "ChatEngine.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Team.h"
#include "tavimo/models/messages/MessageRoomView.h"

#include <QObject>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace messagestest {

inline const std::string kMe = "me@example.org";
inline const std::string kAnn = "ann@example.org";
inline const std::string kBob = "bob@example.org";

class SdkChat final : public vantorel::test::ChatEngine {
public:
    // The fixture is used as a plain object, outside a GoogleTest run.
    void TestBody() override {}

    SdkChat() {
        using ::testing::_;
        ownUser(kMe);
        person("me", "Mia", "Meyer");
        person("ann", "Ann", "Lee");
        person("bob", "Bob", "Stone");
        for (const std::string& id : {kMe, kAnn, kBob}) {
            device(id, {"MESSAGE", "EDITMESSAGES", "DELETEMESSAGES"});
        }
        ON_CALL(*engine, isFeatureEnabled(_)).WillByDefault(::testing::Return(true));
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson(kMe); });
        ON_CALL(*engine, editMessage(_, _, _))
            .WillByDefault([this](std::shared_ptr<vantorel::MessageNormal> message, const std::string& text,
                                  vantorel::ResultCallback) {
                edits.emplace_back(message->getMessageId(), text);
                return std::string("request");
            });
        ON_CALL(*engine, deleteMessage(_, _))
            .WillByDefault(
                [this](std::shared_ptr<vantorel::MessageNormal> message, vantorel::ResultCallback) {
                    deletes.push_back(message->getMessageId());
                    return std::string("request");
                });
        storeRoom({.id = "r1", .subject = "Plans"});
        db->addUserToRoom(kAnn, "r1", 0);
        db->addUserToRoom(kBob, "r1", 0);
    }

    using ChatEngine::db;
    using ChatEngine::device;
    using ChatEngine::made;
    using ChatEngine::storeCreatedRooms;
    using ChatEngine::engine;
    using ChatEngine::person;
    using ChatEngine::setColumn;
    using ChatEngine::sql;
    using ChatEngine::storedPerson;
    using ChatEngine::storeMessage;
    using ChatEngine::storeRoom;

    // A team of the people, as the phone book stores it, read back as the SDK hands it out.
    std::shared_ptr<vantorel::Team> team(const std::string& id, const std::string& name,
                                         const std::vector<std::string>& memberIds) {
        storeList(id, "team", name);
        for (const std::string& member : memberIds) {
            sql("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {member, id});
        }
        return std::make_shared<vantorel::Team>(id, db, engine);
    }

    // A stored normal message of room r1, read back as the SDK hands it out.
    std::shared_ptr<vantorel::MessageNormal> message(vantorel::test::StoredMessage stored) {
        storeMessage(stored);
        return load(stored.id);
    }
    std::shared_ptr<vantorel::MessageNormal> load(const std::string& id) const {
        return std::make_shared<vantorel::MessageNormal>(db->getMessage(id).at(0), db, engine);
    }
    std::shared_ptr<vantorel::Room> room(const std::string& id = "r1") const {
        return std::make_shared<vantorel::Room>(id, db, engine);
    }
    // Someone's reaction to the message, as the chat handling stores it.
    void react(const std::string& messageId, const std::string& userId, const std::string& emoji,
               std::int64_t sent) {
        storeMessage({.id = messageId + "-" + userId + "-" + emoji,
                      .userId = userId,
                      .content = emoji,
                      .status = vantorel::ChatMessageStatusReceived,
                      .type = 6,
                      .sent = sent});
        setColumn(messageId + "-" + userId + "-" + emoji, "replyid", messageId);
    }
    // The user has read the message (which needs a global id).
    void readBy(const std::string& globalId, const std::string& userId) {
        sql("INSERT INTO messages_status (globalid, userid, delivered, read) VALUES (?, ?, 1, 2);",
            {globalId, userId});
    }

    // (message id, text) of each edit asked for, and the ids of each delete.
    std::vector<std::pair<std::string, std::string>> edits;
    std::vector<std::string> deletes;
};

// The room view a message belongs to, holding the SDK room and its delete permission.
class RoomView : public QObject, public MessageRoomView {
public:
    explicit RoomView(std::shared_ptr<vantorel::Room> room, bool canDelete = true)
        : room_(std::move(room)), canDelete_(canDelete) {}

    std::shared_ptr<vantorel::Room> getRoomPtr() const override { return room_; }
    bool canDeleteMessages() const override { return canDelete_; }

    void setRoomPtr(std::shared_ptr<vantorel::Room> room) { room_ = std::move(room); }

private:
    std::shared_ptr<vantorel::Room> room_;
    bool canDelete_;
};

} // namespace messagestest
