// Group rooms made and changed through the transport, seen by the members' transports.

#include "ChatHandlerAnswers.h"
#include "GroupRoomTest.h"

#include <atomic>

namespace vantorel {
namespace {

using test::HasSipId;
using test::participantOf;
using testing::_;

// Starts three cores but makes no room: unlike a fixture that binds rooms by hand, the tests here
// create them through the transport, so that binding and callbacks come from the code being
// tested.
class LinphoneTransportGroupRoomTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        ASSERT_TRUE(startCores({"alice", "bob", "carol"}, [this](test::SipCore& core) {
            answers.answerFor(core);
        })) << serverOutput();
    }
    test::SipCore& alice() { return core("alice"); }
    test::SipCore& bob() { return core("bob"); }
    test::SipCore& carol() { return core("carol"); }
    // Returns as soon as the condition holds and gives up after 30 seconds, so a lost event fails
    // the test instead of hanging it.
    bool waitFor(const std::function<bool()>& condition) {
        return iterate(condition, std::chrono::seconds(30));
    }

    test::ChatHandlerAnswers answers;
};

// One long scenario whose steps build on each other: alice creates the room with bob, adds carol,
// makes her an admin, removes her, then bob and alice leave and the room is deleted. Each
// expectation is set before the call that triggers it, and each wait must end before the next step
// relies on the new state.
TEST_F(LinphoneTransportGroupRoomTest, RoomIsCreatedJoinedChangedSynchronisedAndLeft) {
    // Raised inside the mocks' actions, because gmock itself offers nothing to wait on.
    std::atomic<int> created{0};
    std::atomic<int> joined{0};
    // The members come with the room's full state, after it is created.
    EXPECT_CALL(*alice().chat,
                onRoomCreated("room-a", testing::StartsWith("sip:chatroom-"), "Planning", _, _))
        .WillOnce([&] {
            ++created;
            return "room-a";
        });
    // Bob did not ask for this room, so his transport has no id to offer and passes an empty one.
    // The id answered here is the one his room goes by from then on.
    EXPECT_CALL(*bob().chat, onRoomCreated("", testing::StartsWith("sip:chatroom-"), "Planning", _, _))
        .WillOnce([&] {
            ++created;
            return "room-b";
        });
    EXPECT_CALL(*alice().chat, onRoomJoined("room-a")).WillOnce([&] { ++joined; });
    EXPECT_CALL(*bob().chat, onRoomJoined("room-b")).WillOnce([&] { ++joined; });
    alice().transport->createChatRoom("room-a", "Planning", {bob().sipId()});
    ASSERT_TRUE(waitFor([&] { return created == 2 && joined == 2; })) << serverOutput();
    EXPECT_TRUE(alice().transport->isRoomJoined("room-a"));
    EXPECT_TRUE(bob().transport->isRoomJoined("room-b"));
    // The room list reports the room, which keeps its binding and callbacks.
    EXPECT_CALL(*alice().chat, onRoomFound(testing::StartsWith("sip:chatroom-"), "Planning", _, _, true))
        .WillOnce(testing::Return("other-id"));
    alice().transport->iterateRooms();
    EXPECT_TRUE(log.has("Linphone has 1 rooms of which 1 are valid"));
    EXPECT_TRUE(log.has("Callbacks already present"));
    // The handler answered "other-id" for a room that was already bound; the lookup shows that the
    // first binding stays in force.
    EXPECT_NE(alice().transport->findChatRoom("room-a"), nullptr);
    EXPECT_TRUE(alice().transport->isOnlyAdmin("room-a"));
    EXPECT_FALSE(bob().transport->isOnlyAdmin("room-b"));
    EXPECT_FALSE(alice().transport->isUserAdmin("room-a", participantOf(bob().sipId())));
    EXPECT_TRUE(bob().transport->isUserAdmin("room-b", participantOf(alice().sipId())));

    // An empty subject travels as the marker text.
    std::atomic<int> subjects{0};
    EXPECT_CALL(*bob().chat, onSubjectChanged("room-b", "[EMPTY SUBJECT]", testing::Gt(0))).WillOnce([&] {
        ++subjects;
    });
    alice().transport->setRoomSubject("room-a", "");
    ASSERT_TRUE(waitFor([&] { return subjects == 1; }));

    std::atomic<int> added{0};
    EXPECT_CALL(*bob().chat, onParticipantAdded("room-b", HasSipId(carol().sipId()), testing::Gt(0)))
        .WillOnce([&] { ++added; });
    EXPECT_CALL(*carol().chat, onRoomCreated).WillOnce([&] {
        ++added;
        return "room-c";
    });
    alice().transport->addUserInExistingRoom("room-a", participantOf(carol().sipId()), false);
    LinphoneChatRoom* aliceRoom = alice().transport->findChatRoom("room-a");
    // Alice's own view is updated separately from what bob and carol are told. The count leaves
    // out the local member, so 2 means bob and carol.
    ASSERT_TRUE(
        waitFor([&] { return added == 2 && linphone_chat_room_get_nb_participants(aliceRoom) == 2; }));

    std::atomic<int> admins{0};
    // A member joins without admin rights, which may be reported too.
    EXPECT_CALL(*bob().chat, onAdminChange("room-b", HasSipId(carol().sipId()), false))
        .Times(testing::AnyNumber());
    EXPECT_CALL(*bob().chat, onAdminChange("room-b", HasSipId(carol().sipId()), true)).WillOnce([&] {
        ++admins;
    });
    alice().transport->setUserAdmin("room-a", participantOf(carol().sipId()), true);
    // Bob's report alone is not enough: alice's room must show the second admin too.
    ASSERT_TRUE(waitFor([&] { return admins == 1 && !alice().transport->isOnlyAdmin("room-a"); }));
    EXPECT_TRUE(bob().transport->isUserAdmin("room-b", participantOf(carol().sipId())));

    // Towards the database: the chat room's members the database lacks are reported.
    EXPECT_CALL(*bob().chat, onParticipantAdded("room-b", HasSipId(carol().sipId()), testing::Gt(0)));
    // The lists name only alice while bob's room also holds carol, so one addition is reported.
    // Nothing has to travel to the server, so the sync is complete when the call returns.
    EXPECT_TRUE(bob().transport->syncRoom("room-b", 1, {participantOf(alice().sipId())}, {}));
    EXPECT_FALSE(bob().transport->isRoomSyncOngoing("room-b"));

    // Towards the chat room: carol, missing from the database, is removed.
    std::atomic<int> removed{0};
    EXPECT_CALL(*bob().chat, onParticipantRemoved("room-b", HasSipId(carol().sipId()), testing::Gt(0)))
        .WillOnce([&] { ++removed; });
    // False means that the sync is still under way: the lists name only bob, so carol has to be
    // removed through the server, and the flag stays set until that is done.
    EXPECT_FALSE(alice().transport->syncRoom("room-a", 0, {}, {participantOf(bob().sipId())}));
    EXPECT_TRUE(alice().transport->isRoomSyncOngoing("room-a"));
    ASSERT_TRUE(waitFor([&] { return removed == 1 && !alice().transport->isRoomSyncOngoing("room-a"); }));
    // Must follow the wait above: carol is already gone from the room, which is what brings up the
    // ghost branch.
    alice().transport->removeUserFromExistingRoom("room-a", participantOf(carol().sipId()));
    EXPECT_TRUE(log.has("Participant was a ghost!"));

    std::atomic<int> left{0};
    // One departure is seen from two sides, as a removed participant by alice and as a left room
    // by bob, hence the count of 2.
    EXPECT_CALL(*alice().chat, onParticipantRemoved("room-a", HasSipId(bob().sipId()), _)).WillOnce([&] {
        ++left;
    });
    EXPECT_CALL(*bob().chat, onRoomLeft("room-b")).WillOnce([&] { ++left; });
    bob().transport->leaveRoom("room-b");
    ASSERT_TRUE(waitFor([&] { return left == 2; }));

    // The last one leaves too before its room is deleted.
    std::atomic<int> deleted{0};
    EXPECT_CALL(*alice().chat, onRoomLeft("room-a")).WillOnce([&] { ++deleted; });
    alice().transport->leaveRoom("room-a");
    ASSERT_TRUE(waitFor([&] { return deleted == 1; }));
    EXPECT_CALL(*alice().chat, onRoomDeleted("room-a")).WillOnce([&] { ++deleted; });
    // False although the deletion succeeds: its outcome arrives later through onRoomDeleted. The
    // counter already stands at 1 from leaving, so 2 marks the deletion.
    EXPECT_FALSE(alice().transport->deleteRoom("room-a"));
    EXPECT_TRUE(waitFor([&] { return deleted == 2; }));
    EXPECT_EQ(alice().transport->findChatRoom("room-a"), nullptr);
}

TEST_F(LinphoneTransportGroupRoomTest, ARoomWhoseCreationFailedLosesItsBinding) {
    std::atomic<int> failed{0};
    // dave has no device at the registrar, so the focus has none to give.
    EXPECT_CALL(*alice().chat, onRoomCreationFailed("room-f")).WillOnce([&] { ++failed; });
    alice().transport->createChatRoom("room-f", "Nobody there", {registrar.sipId("dave")});
    ASSERT_TRUE(waitFor([&] { return failed == 1; })) << serverOutput();
    // Looked up only after the failure was reported, as the id is in use while the creation is
    // pending.
    EXPECT_EQ(alice().transport->findChatRoom("room-f"), nullptr);
}

TEST_F(LinphoneTransportGroupRoomTest, ARoomWithoutMembersIsNotCreated) {
    EXPECT_CALL(*alice().chat, onRoomCreationFailed("room-x"));
    alice().transport->createChatRoom("room-x", "Alone", {});
    // Checked without waiting: the refusal happens within the call itself.
    EXPECT_TRUE(log.has("Room has no participants, so it will not be created: room-x"));
}

} // namespace
} // namespace vantorel
