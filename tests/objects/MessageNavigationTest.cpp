// Messages finding their rooms in a real keyed main database, lists of messages split by room,
// and whether an own message may still be edited.

#include "ChatEngine.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/Room.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::Return;

// Stores rooms A, B and C with messages in a database and loads the messages back to check how
// they reach their room and when they may be edited. The database supplies the rows, while the
// mocked engine supplies the feature switch and the own user. The helpers store a row first and
// load it afterwards, because load takes its values from the row. isEditableAt takes the time as
// an argument, which keeps the limits exact.
class MessageNavigationTest : public ChatEngine {
protected:
    MessageNavigationTest() {
        ownUser("me@example.org");
        person("me");
        person("ann");
        device("me@example.org", {"MESSAGE", "EDITMESSAGES"});
        device("ann@example.org", {"MESSAGE", "EDITMESSAGES"});
        // Tests change this later with another ON_CALL; gmock uses the newest matching one.
        ON_CALL(*engine, isFeatureEnabled(FeatureAllowEditMesssage)).WillByDefault(Return(true));
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
        for (const char* id : {"A", "B", "C"}) {
            storeRoom({.id = id, .subject = std::string("Room ") + id});
            db->addUserToRoom("ann@example.org", id, 0);
        }
    }

    std::shared_ptr<MessageNormal> load(const std::string& id) {
        // at(0) throws when no row has the id, so a test must store the message first.
        return std::make_shared<MessageNormal>(db->getMessage(id).at(0), db, engine);
    }
    MessageList listOf(const std::vector<std::string>& ids) {
        MessageList list;
        for (const std::string& id : ids) {
            list.addMessage(load(id));
        }
        return list;
    }
    static std::vector<std::string> roomIds(const std::vector<std::shared_ptr<Room>>& rooms) {
        std::vector<std::string> ids;
        for (const auto& room : rooms) {
            ids.push_back(room->getRoomId());
        }
        return ids;
    }
    // An own message of room A in the status, sent at the time.
    std::shared_ptr<MessageNormal> own(int status, std::int64_t sent = 1000000) {
        // The id is the same on each call, so a test that needs two messages at once must store
        // the other one itself.
        storeMessage({.id = "own", .roomId = "A", .userId = "me@example.org", .status = status, .sent = sent});
        return load("own");
    }
};

TEST_F(MessageNavigationTest, MessageFindsItsRoomAfresh) {
    storeMessage({.id = "m1", .roomId = "B"});
    const auto message = load("m1");
    const auto room = message->getRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->getRoomId(), "B");
    EXPECT_EQ(room->getSubject(true), "Room B");
    ASSERT_NE(room->getLastMessage(), nullptr);
    EXPECT_EQ(room->getLastMessage()->getMessageId(), "m1");
    // Each call builds a new Room, so rooms have to be compared by id, not by pointer.
    EXPECT_NE(message->getRoom(), room);
}

TEST_F(MessageNavigationTest, RoomCannotBeHadWithoutEngineDatabaseOrRow) {
    storeMessage({.id = "m1", .roomId = "gone"});
    // The message row exists, but no room named gone was stored.
    EXPECT_EQ(load("m1")->getRoom(), nullptr);

    // A new message has no database; a message outliving its engine has no engine.
    EXPECT_EQ(MessageSubjectChange("Plans", engine).getRoom(), nullptr);
    storeMessage({.id = "m2", .roomId = "A"});
    const auto orphan = load("m2");
    // The message must not keep the engine alive, or dropping the fixture's pointer would change
    // nothing here.
    engine.reset();
    EXPECT_EQ(orphan->getRoom(), nullptr);
}

TEST_F(MessageNavigationTest, ListGivesEachLoadableRoomOnceInOrderOfFirstAppearance) {
    const std::vector<std::string> rooms{"A", "A", "B", "gone", "A", "C", "B"};
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        ids.push_back("m" + std::to_string(i));
        storeMessage({.id = ids.back(), .roomId = rooms[i]});
    }
    const MessageList list = listOf(ids);
    // A first appears at index 0, B at 2 and C at 5; the repeats add nothing and gone at 3 is
    // skipped.
    EXPECT_THAT(roomIds(list.getRooms()), ::testing::ElementsAre("A", "B", "C"));

    // The room passed in is a fresh object, so messages are matched by room id; indexes 0, 1 and 4
    // belong to A.
    const MessageList inA = list.getMessagesForRoom(load("m0")->getRoom());
    ASSERT_EQ(inA.size(), 3);
    EXPECT_EQ(inA[0]->getMessageId(), "m0");
    EXPECT_EQ(inA[1]->getMessageId(), "m1");
    EXPECT_EQ(inA[2]->getMessageId(), "m4");

    storeRoom({.id = "empty"});
    EXPECT_TRUE(list.getMessagesForRoom(std::make_shared<Room>("empty", db, engine)).isEmpty());
    EXPECT_TRUE(MessageList().getRooms().empty());
}

TEST_F(MessageNavigationTest, OwnMessageIsEditableOnlyWithinTheWindow) {
    const auto message = own(ChatMessageStatusSent);
    const std::int64_t sent = message->getSent();
    // The window is 300000 ms, five minutes, and the deadline itself is already outside: 299999
    // passes, 300000 does not. A time before sending fails too.
    EXPECT_EQ(message->getEditDeadline(), sent + 300000);
    EXPECT_TRUE(message->isEditableAt(false, sent));
    EXPECT_TRUE(message->isEditableAt(false, sent + 299999));
    EXPECT_FALSE(message->isEditableAt(false, sent + 300000));
    EXPECT_FALSE(message->isEditableAt(false, sent - 1));
    // With true the time is ignored in both directions.
    EXPECT_TRUE(message->isEditableAt(true, sent + 300000));
    EXPECT_TRUE(message->isEditableAt(true, sent - 1));
    // Sent long ago by the real clock.
    EXPECT_FALSE(message->isEditable(false));
    EXPECT_TRUE(message->isEditable(true));
}

TEST_F(MessageNavigationTest, EditabilityNeedsAnOwnPendingSentOrDeliveredMessage) {
    struct Case {
        int status;
        bool editable;
    };
    const Case cases[] = {
        {ChatMessageStatusPending, true},   {ChatMessageStatusSent, true},
        {ChatMessageStatusDelivered, true}, {ChatMessageStatusRead, false},
        {ChatMessageStatusReceived, false}, {ChatMessageStatusErrorSent, false},
        {ChatMessageStatusDraft, false},    {ChatMessageStatusDeleted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // true takes the time out of the question, leaving the status to decide.
        EXPECT_EQ(own(c.status)->isEditableAt(true, 0), c.editable);
    }
    // The status is an editable one, so the refusal can come from the sender alone.
    storeMessage({.id = "theirs", .roomId = "A", .userId = "ann@example.org", .status = ChatMessageStatusSent});
    EXPECT_FALSE(load("theirs")->isEditableAt(true, 0));
}

TEST_F(MessageNavigationTest, EditabilityFollowsTheRoomsPermission) {
    const auto message = own(ChatMessageStatusSent);
    EXPECT_TRUE(message->isEditableAt(true, 0));

    ON_CALL(*engine, isFeatureEnabled(FeatureAllowEditMesssage)).WillByDefault(Return(false));
    EXPECT_FALSE(message->isEditableAt(true, 0));
    ON_CALL(*engine, isFeatureEnabled(FeatureAllowEditMesssage)).WillByDefault(Return(true));

    // The switch is on again by now, so the refusal comes from the missing room. The message
    // loaded earlier looks its room up when asked, not at loading.
    sql("DELETE FROM rooms WHERE id = 'A';");
    EXPECT_FALSE(message->isEditableAt(true, 0));
}

} // namespace
} // namespace vantorel::test
