// Every kind of message sent by one transport into a group room and decoded by another
// member's transport; receipts and typing in the same room. The room is not encrypted here,
// so that no key server is needed.

#include "ChatHandlerAnswers.h"
#include "GroupRoomTest.h"
#include "objects/MessageMetadata.h"

#include <atomic>
#include <stdexcept>

namespace vantorel {
namespace {

using test::HasSipId;
using testing::_;

MATCHER_P(MetadataWithTimeVisible, seconds, "") {
    return arg != nullptr && arg->getTimeVisible() == seconds;
}

class LinphoneTransportGroupMessagesTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        ASSERT_TRUE(startCores({"alice", "bob"}, [this](test::SipCore& core) {
            answers.answerFor(core);
            answers.answerOwnUserFor(core);
        })) << serverOutput();
        aliceRoom = createRoom("alice", {"bob"});
        ASSERT_NE(aliceRoom, nullptr) << serverOutput();
        bobRoom = roomOf("bob", aliceRoom);
        // Both have joined already: the bindings made now are told so.
        alice().transport->bindRoom(aliceRoom, "room-a");
        alice().transport->setRoomJoinedFlag(aliceRoom);
        alice().transport->addChatRoomCallbacks(aliceRoom);
        bob().transport->bindRoom(bobRoom, "room-b");
        bob().transport->setRoomJoinedFlag(bobRoom);
        bob().transport->addChatRoomCallbacks(bobRoom);
        ON_CALL(*bob().chat, getRoomIdByServerRoomId(_)).WillByDefault(testing::Return("room-b"));
        ON_CALL(*bob().chat, storeReceivedGlobalId(_)).WillByDefault([this](std::string) { ++processed; });
    }

    void TearDown() override {
        if (bobRoom != nullptr) {
            alice().transport->unbindRoom(aliceRoom);
            bob().transport->unbindRoom(bobRoom);
        }
        GroupRoomTest::TearDown();
    }

    test::SipCore& alice() { return core("alice"); }
    test::SipCore& bob() { return core("bob"); }
    bool waitFor(const std::function<bool()>& condition) {
        return iterate(condition, std::chrono::seconds(30));
    }
    void send(OutgoingChatMessage message) { alice().transport->sendMessageInRoom("room-a", message); }
    bool processedUpTo(int count) {
        return waitFor([&] { return processed >= count; });
    }

    test::ChatHandlerAnswers answers;

    LinphoneChatRoom* aliceRoom = nullptr;
    LinphoneChatRoom* bobRoom = nullptr;
    std::atomic<int> processed{0};
};

TEST_F(LinphoneTransportGroupMessagesTest, EachKindReachesTheOtherMemberDecoded) {
    std::string first;
    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, "hello", testing::Gt(0), testing::IsEmpty(),
                                               MetadataWithTimeVisible(5), _, "", true, 1))
        .WillOnce(testing::SaveArg<6>(&first));
    send({.messageId = "m-1", .text = "hello", .metadataJson = MessageMetadata(5, 0, 0).getJsonString()});
    ASSERT_TRUE(processedUpTo(1));
    ASSERT_FALSE(first.empty());

    EXPECT_CALL(*bob().chat,
                onMessageReceived("room-b", _, "**bold** move", _, _, testing::IsNull(), _, first, true, 2));
    send({.messageId = "m-2", .format = 2, .text = "**bold** move", .replyToGlobalId = first});
    ASSERT_TRUE(processedUpTo(2));

    const auto alicePeer = HasSipId(alice().sipId());
    EXPECT_CALL(*bob().chat, onMessageEditReceived(_, first, "hello again", "room-b", alicePeer, false));
    EXPECT_CALL(*bob().chat, onReactionReceived(_, "👍", first, "room-b", alicePeer, true, false));
    EXPECT_CALL(*bob().chat, onReactionReceived(_, "👍", first, "room-b", alicePeer, false, false));
    EXPECT_CALL(*bob().chat, onMessageDeleteReceived(_, first, "room-b", alicePeer, false));
    EXPECT_CALL(*bob().chat,
                onParticipantInfoReceived("room-b", alicePeer, testing::SizeIs(2), testing::IsEmpty(), false));
    send({.messageId = "m-3", .type = 10, .text = "hello again", .replyToGlobalId = first});
    ASSERT_TRUE(processedUpTo(3));
    send({.messageId = "m-4", .type = 6, .text = "👍", .replyToGlobalId = first});
    ASSERT_TRUE(processedUpTo(4));
    send({.messageId = "m-5", .type = 8, .text = "👍", .replyToGlobalId = first});
    ASSERT_TRUE(processedUpTo(5));
    send({.messageId = "m-6", .type = 9, .text = first});
    ASSERT_TRUE(processedUpTo(6));
    alice().transport->sendParticipantInfo("room-a", "m-7", {bob().sipId(), alice().sipId()}, {});
    ASSERT_TRUE(processedUpTo(7));
    EXPECT_TRUE(log.mentions("Sending message ParticipantInfo as m-7/"));
}

// liblinphone would keep nothing sent before the join: nothing is handed to it then, and the
// message goes once the room is joined.
TEST_F(LinphoneTransportGroupMessagesTest, NothingIsSentInARoomNotJoinedYet) {
    alice().transport->bindRoom(aliceRoom, "room-a");
    const int history = linphone_chat_room_get_history_size(aliceRoom);
    EXPECT_CALL(*bob().chat, onParticipantInfoReceived).Times(0);
    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, "too early", _, _, _, _, _, _, _)).Times(0);
    send({.messageId = "m-1", .text = "too early"});
    send({.messageId = "m-1", .globalId = "resent-id", .text = "too early"});
    alice().transport->sendParticipantInfo("room-a", "m-2", {bob().sipId(), alice().sipId()}, {});
    EXPECT_EQ(log.count("Room room-a is not ready to send. It has not been joined yet."), 3u);
    EXPECT_EQ(linphone_chat_room_get_history_size(aliceRoom), history);

    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, "in time", _, _, _, _, _, true, 1));
    alice().transport->setRoomJoinedFlag(aliceRoom);
    send({.messageId = "m-3", .text = "in time"});
    ASSERT_TRUE(processedUpTo(1));
}

// A text longer than the registrar's connection can take whole would end the connection:
// it is refused as a failed send; one that fits goes. A markdown text counts twice.
TEST_F(LinphoneTransportGroupMessagesTest, ATextTooLongForTheConnectionIsReportedFailed) {
    const std::string half(LinphoneTransport::kMaxTextBytes / 2 + 1, 'x');
    EXPECT_CALL(*alice().chat, onMessageSendFailed("m-long", "", false));
    EXPECT_CALL(*alice().chat, onMessageSendFailed("m-markdown", "", false));
    const int history = linphone_chat_room_get_history_size(aliceRoom);
    send({.messageId = "m-long", .text = std::string(LinphoneTransport::kMaxTextBytes + 1, 'x')});
    send({.messageId = "m-markdown", .format = 2, .text = half});
    EXPECT_EQ(linphone_chat_room_get_history_size(aliceRoom), history);
    EXPECT_TRUE(log.mentions("Message m-long is too long to send"));

    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, half, _, _, _, _, _, true, 1));
    send({.messageId = "m-fits", .text = half});
    ASSERT_TRUE(processedUpTo(1));
}

TEST_F(LinphoneTransportGroupMessagesTest, ReceiptsAndTypingComeBackPerMember) {
    std::string globalId;
    std::string deliveredId;
    std::atomic<int> receipts{0};
    // The sender's own receipt says the message left this device.
    EXPECT_CALL(*alice().chat, onMessageDelivered("m-1", "", testing::Gt(0), _))
        .WillOnce(testing::SaveArg<3>(&deliveredId));
    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, "read me", _, _, _, _, _, true, 1))
        .WillOnce(testing::SaveArg<6>(&globalId));
    send({.messageId = "m-1", .text = "read me"});
    ASSERT_TRUE(processedUpTo(1));
    ASSERT_TRUE(waitFor([&] { return !deliveredId.empty(); }));
    EXPECT_EQ(deliveredId, globalId);
    EXPECT_TRUE(alice().chat->getParticipantFromSip(alice().sipId(), "", "")->isMe());

    EXPECT_CALL(*alice().chat, onMessageDeliveredTo(globalId, HasSipId(bob().sipId()), testing::Gt(0)))
        .WillOnce([&] { ++receipts; });
    EXPECT_CALL(*alice().chat, onMessageReadBy(globalId, HasSipId(bob().sipId()), testing::Gt(0)))
        .WillOnce([&] { ++receipts; });
    bob().transport->markRoomAsRead("room-b");
    ASSERT_TRUE(waitFor([&] { return receipts == 2; }));
    // Read by every member: nothing more comes of it, and the transport lets it go.
    EXPECT_TRUE(waitFor([&] { return log.mentions("in final state LinphoneChatMessageStateDisplayed"); }));

    std::atomic<int> typing{0};
    EXPECT_CALL(*alice().chat, onComposeReceived("room-a", testing::ElementsAre(HasSipId(bob().sipId()))))
        .WillOnce([&] { ++typing; });
    bob().transport->compose("room-b");
    EXPECT_TRUE(waitFor([&] { return typing == 1; }));
}

// A handler that throws while the SIP library reports to it (the database it reads was closed
// by a stop under way) must not take the process down: the library is C, the exception cannot
// pass through it. It is logged, and what comes next is handled as before.
TEST_F(LinphoneTransportGroupMessagesTest, AHandlerThatThrowsInACallbackIsLoggedAndTheTransportGoesOn) {
    std::atomic<int> delivered{0};
    EXPECT_CALL(*alice().chat, onMessageDelivered("m-1", _, _, _))
        .WillOnce([&](std::string, std::string, int64_t, std::string) {
            ++delivered;
            throw std::runtime_error("the database is closed");
        });
    EXPECT_CALL(*alice().chat, onMessageDelivered("m-2", _, _, _)).WillOnce([&] { ++delivered; });
    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, _, _, _, _, _, _, true, 1)).Times(2);
    send({.messageId = "m-1", .text = "first"});
    ASSERT_TRUE(waitFor([&] { return delivered == 1; }));
    EXPECT_TRUE(waitFor([&] {
        return log.mentions("chat_message_msg_state_changed(msg, state): not handled: the database is closed");
    }));
    send({.messageId = "m-2", .text = "second"});
    ASSERT_TRUE(processedUpTo(2));
    EXPECT_TRUE(waitFor([&] { return delivered == 2; }));
}

// The chat handler never heard of a sent message's delivery (the process stopped in between)
// and sends it again without a global id, as it does after a restart: the SIP stack's record
// of the first attempt answers for it, under that attempt's id, and the member gets it once.
TEST_F(LinphoneTransportGroupMessagesTest, AMessageSentAgainWithoutItsGlobalIdReachesTheMemberOnce) {
    std::string globalId;
    std::vector<std::string> delivered;
    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, "only once", _, _, _, _, _, true, 1))
        .WillOnce(testing::SaveArg<6>(&globalId));
    EXPECT_CALL(*bob().chat, onMessageReceived("room-b", _, "after it", _, _, _, _, _, true, 1));
    ON_CALL(*alice().chat, onMessageDelivered("m-1", _, _, _))
        .WillByDefault([&](std::string, std::string, int64_t, std::string id) { delivered.push_back(id); });
    send({.messageId = "m-1", .text = "only once"});
    ASSERT_TRUE(processedUpTo(1));
    ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }));

    send({.messageId = "m-1", .text = "only once"});
    send({.messageId = "m-2", .text = "after it"});
    ASSERT_TRUE(processedUpTo(2));
    iterate([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(processed, 2) << "the message came once";
    ASSERT_GE(delivered.size(), 2u) << "the second send is answered as delivered";
    for (const std::string& id : delivered) {
        EXPECT_EQ(id, globalId);
    }
}

// A member whose core does not take the content type of a control message refuses it; the
// sender hears of it as a failed send, and the member's chat handler gets nothing.
TEST_F(LinphoneTransportGroupMessagesTest, AMemberWithoutTheContentTypeMakesTheSendFail) {
    linphone_core_remove_content_type_support(bob().transport->getCore(), "tavimo/msgedit");
    std::atomic<int> failed{0};
    EXPECT_CALL(*alice().chat, onMessageSendFailed("m-1", testing::Not(""), false)).WillOnce([&] {
        ++failed;
    });
    EXPECT_CALL(*alice().chat, onMessageDeliveredTo).Times(0);
    EXPECT_CALL(*bob().chat, onMessageReceived).Times(0);
    EXPECT_CALL(*bob().chat, onMessageEditReceived).Times(0);
    send({.messageId = "m-1", .type = 10, .text = "hello again", .replyToGlobalId = "earlier"});
    ASSERT_TRUE(waitFor([&] { return failed == 1; })) << serverOutput();
    iterate([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(processed, 0);
}

} // namespace
} // namespace vantorel
