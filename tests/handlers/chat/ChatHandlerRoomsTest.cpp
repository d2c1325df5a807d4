// The chat handler's filing of the transport's chat rooms: created, joined, and looked up by
// their server room id, against stored rooms and the fake transport.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "handlers/chat/ChatHandler.h"
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using ::testing::_;

// Passed in as the reported id and compared again as the stored one, so the filing has to keep the
// text unchanged.
constexpr const char* kRoomServerId = "sip:chatroom-7Hk2@vrmq.example.org";

// Room r1 of this device, creation asked of the transport, with ann as the other member;
// the engine makes new rooms as "made-<n>".
class ChatRooms : public ChatEngine {
protected:
    // The rows are stored before the handler gets the transport and the database. Ann joins r1
    // with admin flag 0, while the own user gets no membership row here, which matters to counts:
    // with bob added, r1 has two rows, not three.
    void SetUp() override {
        ChatEngine::SetUp();
        person("me");
        ownUser("me@example.org");
        person("ann", "Ann");
        person("bob", "Bob");
        storeRoom({.id = "r1", .created = RoomStatusCreationPending});
        db->addUserToRoom("ann@example.org", "r1", 0);
        storeCreatedRooms();
        chat->setTransport(transport);
        chat->setDatabase(db);
    }

    // Each id must belong to a person that setup stored, because the list is filled with
    // participants read back from the database. The order of the ids is kept.
    ChatHandler::BaseParticipants members(std::initializer_list<const char*> userIds) {
        ChatHandler::BaseParticipants list;
        for (const char* userId : userIds) {
            list.push_back(storedPerson(userId));
        }
        return list;
    }
    // Builds a new Room object on each call, so an expectation never looks at an object that was
    // created before the handler changed the rows.
    std::shared_ptr<Room> room(const std::string& id) { return std::make_shared<Room>(id, db, engine); }
    // Reads the flag from the membership row itself, around the handler and the Room class.
    std::int64_t memberAdmin(const std::string& userId, const std::string& roomId) {
        return getFirstRowInt(sql("SELECT admin FROM users_rooms WHERE userid = ? AND roomid = ?;", {userId, roomId}),
                              "admin");
    }
    std::size_t memberRows(const std::string& roomId) {
        return sql("SELECT userid FROM users_rooms WHERE roomid = ?;", {roomId}).size();
    }

    // Members are built in the order of declaration, and the handler's constructor takes the
    // router and the events, so chat has to stay below both.
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

TEST_F(ChatRooms, AnInvitationToAnUnknownChatRoomFilesANewCreatedRoomWithItsMembers) {
    // The empty room id means that no room of this device is named. The first list holds the
    // administrators and the second the plain members, as the flags 1 for ann and 0 for bob show
    // below.
    const std::string id =
        chat->onRoomCreated("", kRoomServerId, "Planning", members({"ann@example.org"}), members({"bob@example.org"}));

    ASSERT_EQ(id, "made-1");
    const auto filed = room(id);
    EXPECT_EQ(filed->getStatus(), RoomStatusCreated);
    EXPECT_EQ(filed->getServerRoomId(), kRoomServerId);
    EXPECT_EQ(filed->getSubject(true), "Planning");
    EXPECT_EQ(memberAdmin("ann@example.org", id), 1);
    EXPECT_EQ(memberAdmin("bob@example.org", id), 0);
    EXPECT_TRUE(events->of<RoomJoined>().empty()) << "a first report is no rejoin";
    // Still without a room id, so only the server room id can lead back to the room. The counter
    // staying at 1 shows that the engine was not asked for a second one.
    EXPECT_EQ(chat->onRoomCreated("", kRoomServerId, "Planning", members({"ann@example.org"}), {}), id)
        << "a chat room already filed keeps its room";
    EXPECT_EQ(made, 1);
}

TEST_F(ChatRooms, TheRoomOfThisDeviceBecomesCreatedAndOnlyASecondReportIsARejoin) {
    // Here the report names r1, which is waiting for its creation, so the handler completes that
    // room and makes none.
    EXPECT_EQ(chat->onRoomCreated("r1", kRoomServerId, "", members({"me@example.org"}), members({"ann@example.org"})),
              "r1");
    EXPECT_EQ(room("r1")->getStatus(), RoomStatusCreated);
    EXPECT_EQ(room("r1")->getServerRoomId(), kRoomServerId);
    EXPECT_EQ(memberAdmin("ann@example.org", "r1"), 0);
    EXPECT_TRUE(events->of<RoomJoined>().empty());
    EXPECT_EQ(made, 0);

    // The same report once more: r1 is already created by now, and that stored status is what
    // turns the report into a rejoin with exactly one event.
    chat->onRoomCreated("r1", kRoomServerId, "", members({"me@example.org"}), members({"ann@example.org"}));
    const auto joined = events->of<RoomJoined>();
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined.front()->getRoom()->getRoomId(), "r1");
}

TEST_F(ChatRooms, MembersAreOnlyAddedAndKeepTheirAdminFlag) {
    // Bob is stored as administrator but reported as a plain member. His existing row wins and
    // keeps flag 1, and ann's row is not doubled, so two rows remain.
    db->addUserToRoom("bob@example.org", "r1", 1);
    chat->onRoomCreated("r1", kRoomServerId, "", {}, members({"bob@example.org", "ann@example.org"}));
    EXPECT_EQ(memberAdmin("bob@example.org", "r1"), 1);
    EXPECT_EQ(memberRows("r1"), 2u);
}

TEST_F(ChatRooms, AJoinedRoomIsSyncedWithTheTransportAndAnUnknownOneIsLeftAlone) {
    chat->onRoomJoined("r1");
    EXPECT_EQ(transport->callsOf("syncRoom"), std::vector<std::string>{"syncRoom(set, 1)"})
        << "the transport is the record unless the user alone administers the chat room";
    // An id without a stored room must not reach the transport: the count stays at the one call
    // made for r1.
    chat->onRoomJoined("nowhere");
    EXPECT_EQ(transport->callsOf("syncRoom").size(), 1u);
}

TEST_F(ChatRooms, AServerRoomIdIsFoundByAnyPartOfIt) {
    // The second lookup gives only the middle of the stored id, without scheme and domain. An
    // empty text is contained in every id, so it needs an answer of its own: no room, rather than
    // r1.
    db->setRoomServerId(kRoomServerId, "r1");
    EXPECT_EQ(chat->getRoomIdByServerRoomId(kRoomServerId), "r1");
    EXPECT_EQ(chat->getRoomIdByServerRoomId("chatroom-7Hk2"), "r1");
    EXPECT_EQ(chat->getRoomIdByServerRoomId("chatroom-0000"), "");
    EXPECT_EQ(chat->getRoomIdByServerRoomId(""), "");
}

} // namespace
} // namespace vantorel::test
