#pragma once

// The people database with its mocked engine, plus rooms and messages stored as the chat
// handling stores them.

#include "PeopleEngine.h"
#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "db/Database.h"
#include "handlers/chat/ChatHandler.h"

#include <cstdint>
#include <string>

namespace vantorel::test {

// The chat tests' clock reading, in milliseconds since the epoch.
constexpr std::int64_t kNow = 1'700'000'000'000;

// One rooms row; the defaults make a created group room in which the own user is a member.
struct StoredRoom {
    std::string id = "r1";
    std::string subject{};
    int favorite = 0;
    int created = RoomStatusCreated;
};

// One messages row; the defaults make a received plain normal message of room r1.
struct StoredMessage {
    std::string id;
    std::string roomId = "r1";
    std::string userId = "ann@example.org";
    std::string content = "text";
    int status = ChatMessageStatusReceived;
    int type = 0;
    std::int64_t sent = 1000;
    int format = 1;
};

class ChatEngine : public PeopleEngine {
protected:
    // The engine's isAdminSupported rule without its database guard (the mocked engine has no
    // database): teams count by their members.
    bool adminSupportedByAll(const std::vector<std::shared_ptr<BaseParticipant>>& participants) {
        BaseParticipantList members;
        for (const auto& participant : participants) {
            members.add(participant);
        }
        return ChatHandler::isAdminSupportedByAll(*engine, members.getAllParticipants(true));
    }
    void storeRoom(const StoredRoom& room) {
        sql("INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, muted, admin) VALUES "
            "(?, 'example.org', 0, ?, ?, ?, 0, 0, 0);",
            {room.id, room.subject, room.created, room.favorite});
    }
    void storeMessage(const StoredMessage& m) {
        db->insertOrReplaceMessage(m.id, m.roomId, m.userId, m.content, m.status, m.type, m.sent, m.format);
    }
    void setColumn(const std::string& messageId, const std::string& column, const DatabaseValue& value) {
        sql("UPDATE messages SET " + column + " = ? WHERE id = ?;", {value, messageId});
    }
    // The mocked engine's createRoom stores a room "made-<n>" with the subject and the own
    // user's admin flag, as the engine does; `made` counts them.
    void storeCreatedRooms() {
        ON_CALL(*engine, createRoom(::testing::_, ::testing::_))
            .WillByDefault([this](bool ownAdmin, const std::string& subject) {
                const std::string id = "made-" + std::to_string(++made);
                db->insertRoom("example.org", id, "");
                db->setRoomSubject(subject, id);
                db->setRoomAdmin(ownAdmin ? 1 : 0, id);
                return std::make_shared<Room>(id, db, engine);
            });
    }

    int made = 0;
};

} // namespace vantorel::test
