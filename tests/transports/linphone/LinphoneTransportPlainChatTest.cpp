// Chat between the transports of two users in a one-to-one room without conference
// server: live messages, typing and receipts, through the registrar.

#include "ChatHandlerAnswers.h"
#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "communication-sdk/Participant.h"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vantorel {
namespace {

using test::HasSipId;
using test::participantOf;
using test::SipCore;
using testing::_;

// Two cores, alice's and bob's, talk through one registrar. SetUp brings both online, creates
// alice's room and binds it as "room-a", the name later calls use for it. A test sends through
// alice's transport and then turns both cores with iterate until bob's mock handler has counted
// what it waits for. bob has no room before the first message arrives, so a test that acts on his
// side fetches the room, binds it as "room-b" and unbinds it again itself.
class LinphoneTransportPlainChatTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        // The look-up answer is set before setUp, so it is there for whatever the core reports
        // first. A failed ASSERT leaves SetUp early: gtest then skips the test body but still runs
        // TearDown, with aliceRoom still null.
        for (SipCore* core : {&alice, &bob}) {
            ON_CALL(*core->chat, getParticipantFromSip(_, _, _)).WillByDefault(participantOf);
            ASSERT_TRUE(core->setUp());
            core->connect();
        }
        ASSERT_TRUE(iterate([&] { return alice.isOnline() && bob.isOnline(); }));
        aliceRoom = alice.createPlainRoomWith(bob.sipId());
        ASSERT_NE(aliceRoom, nullptr);
        alice.transport->bindRoom(aliceRoom, "room-a");
        alice.transport->addChatRoomCallbacks(aliceRoom);
    }

    // The core keeps the chat room: creating one hands out no reference of its own.
    void TearDown() override { alice.transport->unbindRoom(aliceRoom); }

    // Both cores get their turns, because a message needs work from sender and receiver alike. A
    // false result means the condition did not come true within 20 seconds.
    bool iterate(const std::function<bool()>& condition) {
        return test::iterateAllUntil({&alice, &bob}, condition, std::chrono::seconds(20));
    }

    // No global id is given, which makes this a new message. Resends call the transport directly,
    // since they have to name the earlier message by its global id.
    void send(const std::string& messageId, const std::string& text) {
        alice.transport->sendMessageInRoom("room-a",
                                           OutgoingChatMessage{.messageId = messageId, .text = text});
    }

    // bob's chat room, once the first message made it.
    LinphoneChatRoom* bobRoom() {
        // An empty bctbx list is a null pointer, so null comes back while bob has no room. The
        // first entry is enough because no test gives him a second room. The pointer stays the
        // core's.
        const bctbx_list_t* rooms = linphone_core_get_chat_rooms(bob.transport->getCore());
        return rooms != nullptr ? static_cast<LinphoneChatRoom*>(bctbx_list_get_data(rooms)) : nullptr;
    }

    // Both cores are built from the registrar, so it has to be declared before them; in the
    // reverse order of destruction they also go first.
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}, {"bob", test::kBobPassword}}};
    SipCore alice{registrar, "alice"};
    SipCore bob{registrar, "bob"};
    LinphoneChatRoom* aliceRoom = nullptr;
};

TEST_F(LinphoneTransportPlainChatTest, AMessageOutsideAConferenceIsALiveChatMessage) {
    std::atomic<int> live{0};
    // WillOnce also forbids a second live message. The two expectations below leave out the
    // arguments, so a call with whatever values breaks them.
    EXPECT_CALL(*bob.chat, onLiveChatMessageReceived(HasSipId(alice.sipId()))).WillOnce([&] { ++live; });
    EXPECT_CALL(*bob.chat, onMessageReceived).Times(0);
    EXPECT_CALL(*bob.chat, storeReceivedGlobalId).Times(0);
    send("m-1", "hello bob");
    EXPECT_TRUE(iterate([&] { return live > 0; }));
    EXPECT_TRUE(log.has("Sending new message m-1 in room room-a"));
}

TEST_F(LinphoneTransportPlainChatTest, TypingIsReportedUntilTheMessageArrives) {
    std::atomic<int> live{0};
    ON_CALL(*bob.chat, onLiveChatMessageReceived).WillByDefault([&] { ++live; });
    send("m-1", "first");
    // The room is awaited along with the message, as bobRoom may still be null when the handler is
    // called.
    ASSERT_TRUE(iterate([&] { return live == 1 && bobRoom() != nullptr; }));
    LinphoneChatRoom* room = bobRoom();
    bob.transport->bindRoom(room, "room-b");
    bob.transport->addChatRoomCallbacks(room);
    // Added a second time on purpose. The log line is what shows the refusal: the typing
    // expectation below takes repeated reports and would not notice doubled ones.
    bob.transport->addChatRoomCallbacks(room);
    EXPECT_TRUE(log.has("Callbacks already present"));

    // One entry per report, holding the number of people typing: 1 while alice composes, 0 once
    // she has stopped.
    std::vector<size_t> composing;
    EXPECT_CALL(*bob.chat, onComposeReceived("room-b", _)).WillRepeatedly([&](auto, auto participants) {
        composing.push_back(participants.size());
        if (!participants.empty()) {
            EXPECT_EQ(participants[0]->getSipId(), alice.sipId());
        }
    });
    alice.transport->compose("room-a");
    ASSERT_TRUE(iterate([&] { return !composing.empty(); }));
    EXPECT_EQ(composing.back(), 1u);
    send("m-2", "second");
    // The message and the end of typing are separate reports, so the wait covers both in either
    // order. Calling back() is valid because the wait above made sure of a first entry.
    EXPECT_TRUE(iterate([&] { return live == 2 && composing.back() == 0; }));
    bob.transport->unbindRoom(room);
}

TEST_F(LinphoneTransportPlainChatTest, RoomOperationsOnAnUnknownRoomDoNothing) {
    LinphoneTransport& transport = *alice.transport;
    // True here means that no such room is left, not that one was removed.
    EXPECT_TRUE(transport.deleteRoom("no-room"));
    EXPECT_FALSE(transport.isRoomJoined("no-room"));
    EXPECT_FALSE(transport.isRoomSyncOngoing("no-room"));
    EXPECT_FALSE(transport.isOnlyAdmin("no-room"));
    EXPECT_FALSE(transport.checkLimeKeys("no-room", 2));
    EXPECT_FALSE(transport.syncRoom("no-room", 1, {}, {}));
    EXPECT_FALSE(transport.downloadAttachment("m", "no-room", "g", "a"));
    // This call returns nothing, so the missing log line has to show that no message was made.
    transport.sendMessageInRoom("no-room", OutgoingChatMessage{.messageId = "m-9", .text = "x"});
    EXPECT_FALSE(log.mentions("Sending new message m-9"));
    // The plain room is not joined (no conference) and its lookup works.
    EXPECT_EQ(transport.findChatRoom("room-a"), aliceRoom);
    EXPECT_FALSE(transport.isRoomJoined("room-a"));
}

using MessageRef = std::unique_ptr<LinphoneChatMessage, decltype(&linphone_chat_message_unref)>;

// The room's lookups hand out a reference.
MessageRef lastMessage(LinphoneChatRoom* room) {
    // The reference is released when the result goes out of scope. An empty history gives null,
    // for which unique_ptr does not call the deleter.
    return MessageRef(linphone_chat_room_get_last_message_in_history(room), linphone_chat_message_unref);
}

// The text belongs to the message, so it is copied into the returned string before the reference
// is dropped. No message and a message without an id both give "".
std::string lastGlobalId(LinphoneChatRoom* room) {
    const MessageRef last = lastMessage(room);
    return last != nullptr && linphone_chat_message_get_message_id(last.get()) != nullptr
               ? linphone_chat_message_get_message_id(last.get())
               : "";
}

// Idle stands in for an empty history, so a wait for a delivery state simply goes on.
LinphoneChatMessageState lastState(LinphoneChatRoom* room) {
    const MessageRef last = lastMessage(room);
    return last != nullptr ? linphone_chat_message_get_state(last.get()) : LinphoneChatMessageStateIdle;
}

TEST_F(LinphoneTransportPlainChatTest, ResendsOnlyAnUndeliveredMessageOfThisDeviceAndReplacesOneNobodyHad) {
    std::atomic<int> live{0};
    ON_CALL(*bob.chat, onLiveChatMessageReceived).WillByDefault([&] { ++live; });
    send("m-1", "delivered");
    ASSERT_TRUE(iterate([&] { return live == 1 && bobRoom() != nullptr; }));
    const std::string delivered = lastGlobalId(aliceRoom);
    ASSERT_FALSE(delivered.empty());
    ASSERT_TRUE(iterate([&] {
        return lastState(aliceRoom) == LinphoneChatMessageStateDelivered ||
               lastState(aliceRoom) == LinphoneChatMessageStateDeliveredToUser;
    }));

    // Delivered already: refused.
    EXPECT_CALL(*alice.chat, onResendStopped(delivered));
    alice.transport->sendMessageInRoom(
        "room-a", OutgoingChatMessage{.messageId = "m-1", .globalId = delivered, .text = "delivered"});
    // The text has no closing bracket, so it matches both states the wait above lets through:
    // "LinphoneChatMessageStateDelivered" is also the beginning of
    // "LinphoneChatMessageStateDeliveredToUser". No core is turned in between, so the refusal
    // falls within the call itself.
    EXPECT_TRUE(log.mentions("Linphone chat message has wrong state (LinphoneChatMessageStateDelivered"));

    // Received, not sent from this device: refused.
    LinphoneChatRoom* room = bobRoom();
    bob.transport->bindRoom(room, "room-b");
    EXPECT_CALL(*bob.chat, onResendStopped(delivered));
    bob.transport->sendMessageInRoom("room-b",
                                     OutgoingChatMessage{.messageId = "m-x", .globalId = delivered});
    EXPECT_TRUE(log.has("Message was not sent from this device"));
    bob.transport->unbindRoom(room);

    // To a user who is not registered: not delivered.
    LinphoneChatRoom* carolRoom = alice.createPlainRoomWith("sip:carol@" + registrar.domain());
    alice.transport->bindRoom(carolRoom, "room-c");
    alice.transport->sendMessageInRoom("room-c", OutgoingChatMessage{.messageId = "m-2", .text = "lost"});
    std::string lost;
    // The id is read again on each turn, so lost ends up with the id the message has once it has
    // failed.
    ASSERT_TRUE(iterate([&] {
        lost = lastGlobalId(carolRoom);
        return lastState(carolRoom) == LinphoneChatMessageStateNotDelivered;
    }));
    // Nobody had it: sent again as the same chat message, it would fail again in the same state,
    // unreported. A new chat message takes its place, and the failed one leaves the history;
    // one with files too (its files are uploaded again with the new message).
    for (const bool withFiles : {true, false}) {
        SCOPED_TRACE(withFiles ? "with files" : "text only");
        // Counted, not just looked for, because the log keeps earlier lines. The first send
        // already logged one, so the first pass goes from 1 to 2 and the second from 2 to 3.
        const std::size_t sentBefore = log.count("Sending new message m-2 in room room-c");
        const std::size_t replacedBefore = log.count("Message m-2 never reached a member: sent as a new chat message");
        alice.transport->sendMessageInRoom(
            "room-c",
            OutgoingChatMessage{.messageId = "m-2", .globalId = lost, .text = "lost", .hasAnyAttachment = withFiles});
        EXPECT_EQ(log.count("Message m-2 never reached a member: sent as a new chat message"), replacedBefore + 1);
        EXPECT_EQ(log.count("Sending new message m-2 in room room-c"), sentBefore + 1);
        const MessageRef again = lastMessage(carolRoom);
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(linphone_chat_message_get_utf8_text(again.get()), "lost");
        EXPECT_NE(lastGlobalId(carolRoom), lost);
        EXPECT_EQ(MessageRef(linphone_chat_room_find_message(carolRoom, lost.c_str()), linphone_chat_message_unref),
                  nullptr);
        // The new chat message fails as the first did, and is the one tried next.
        ASSERT_TRUE(iterate([&] {
            // Three things keep the wait going: no id yet, still the old id, or a state other than
            // not delivered. Then lost moves on, so if the first pass replaces A by B, the second
            // replaces B by C.
            const std::string current = lastGlobalId(carolRoom);
            if (current.empty() || current == lost || lastState(carolRoom) != LinphoneChatMessageStateNotDelivered) {
                return false;
            }
            lost = current;
            return true;
        }));
    }
    EXPECT_FALSE(log.has("Chat message has attachments. Resend of attachments does not work, so stop resending this."));
    alice.transport->unbindRoom(carolRoom);
}

} // namespace
} // namespace vantorel
