// The chat handler's sending, resending and delivery reports, and its incoming messages,
// receipts, read state and composing, against a stored room and the fake transport.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/Time.h"
#include "handlers/chat/ChatHandler.h"
#include "objects/MessageLoader.h"
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::Return;


// Room r1, created, with ann as the one other member; the own user is me. The transport is
// ready and the server connected; the handler's clock stands still at kNow until moved.
class ChatMessages : public ChatEngine {
protected:
    // The order matters: people first, then the handler's transport, database and clock, then the
    // ready transport and the connected server, and the room last. Tests therefore start with a
    // handler that has finished its start-up work and can send on the next pass.
    void SetUp() override {
        ChatEngine::SetUp();
        person("me");
        ownUser("me@example.org");
        person("ann", "Ann");
        person("bob", "Bob");
        device("ann@example.org", {"MESSAGE"});
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
        chat->setTransport(transport);
        chat->setDatabase(db);
        chat->setWallClock([this] { return clock; });
        // Ready before r1 is stored: the fake transport has no chat room to report for it, and
        // the first ready would take r1 for a room whose creation failed.
        chat->transportIsReady();
        // The connection state reaches the handler as a request through the router, just like the
        // requests of the tests.
        dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
        storeRoom({});
        db->addUserToRoom("ann@example.org", "r1", 0);
    }

    // Calls the handlers directly in the test's thread, so their answers and database changes can
    // be checked as soon as this returns.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }
    std::shared_ptr<Room> room(const std::string& id = "r1") { return std::make_shared<Room>(id, db, engine); }
    std::shared_ptr<MessageNormal> draft(const std::string& text) {
        return std::make_shared<MessageNormal>(text, engine);
    }
    // Returns the newest answer, or null when the test has produced none so far. A test with
    // several sends gets the answer of the last one only while each request is answered.
    std::shared_ptr<RoomSendMessageResp> sendMessage(const std::shared_ptr<MessageNormal>& message,
                                                     const std::shared_ptr<Room>& target) {
        dispatch(std::make_shared<RoomSendMessageReq>(target, message));
        const auto answers = events->of<RoomSendMessageResp>();
        return answers.empty() ? nullptr : answers.back();
    }
    // Requests a pass and runs it right here, so a test decides exactly when pending messages go
    // out and can look at the result on the next line.
    void poll() {
        chat->triggerPoll();
        chat->poll();
    }
    // The message id is bound as a parameter, but a column name cannot be, so it is put into the
    // statement as text. Pass only fixed column names of the messages table.
    std::int64_t column(const std::string& messageId, const std::string& name) {
        return getFirstRowInt(sql("SELECT " + name + " FROM messages WHERE id = ?;", {messageId}), name);
    }
    int status(const std::string& messageId) { return static_cast<int>(column(messageId, "status")); }
    // Counts the messages of all rooms, so a message stored in the wrong room would show up too.
    std::size_t messageCount() { return static_cast<std::size_t>(getFirstRowInt(sql("SELECT COUNT(*) AS n FROM messages;"), "n")); }
    // Counts first sends and resends alike. A member list goes out through sendParticipantInfo and
    // is not included.
    std::size_t sends() { return transport->callsOf("sendMessageInRoom").size(); }
    // An own message of r1 in the status, carrying the global id.
    void ownMessage(const std::string& id, int messageStatus, const std::string& globalId = "",
                    std::int64_t sent = 1000) {
        // The message is stored before the global id is attached, because the id is set on an
        // existing row. Without a global id the message looks like one the server has not named
        // yet.
        storeMessage({.id = id, .userId = "me@example.org", .status = messageStatus, .sent = sent});
        if (!globalId.empty()) {
            db->setMessageGlobalId(globalId, id);
        }
    }
    // Delivers a message and then records its global id as received, whether or not the handler
    // took the message. A recorded id does not keep a decryptable copy from replacing its
    // placeholder. The text is "hello", which differs from the content of stored messages.
    void receive(const std::string& globalId, const std::string& sender = "ann@example.org",
                 bool decryptable = true, std::int64_t sent = 5000, const std::string& roomId = "r1",
                 const std::string& replyTo = "") {
        chat->onMessageReceived(roomId, sender, "hello", sent, {}, nullptr, globalId, replyTo, decryptable, 1);
        chat->storeReceivedGlobalId(globalId);
    }
    std::string idOf(const std::string& globalId) {
        return getFirstRowText(db->getMessageByGlobalId(globalId), "messageid");
    }

    std::int64_t clock = kNow;
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Declared after router and events, which it takes in its constructor, since members are
    // initialised in the order of declaration.
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

// ---- The send request ----

TEST_F(ChatMessages, RefusalsComeInTheirOrderAndStoreNothing) {
    // Each room has one thing wrong with it: "alone" has no members, "left" has ann but not the
    // own user any more, and "gone" loses its row.
    storeRoom({.id = "alone"});
    storeRoom({.id = "left"});
    db->addUserToRoom("ann@example.org", "left", 0);
    // An admin value of -1 on the room means that the own user is no longer in it. Ann stays a
    // member, so the refusal cannot be the one about a room without participants.
    sql("UPDATE rooms SET admin = -1 WHERE id = 'left';");
    storeRoom({.id = "gone"});
    db->addUserToRoom("ann@example.org", "gone", 0);
    sql("UPDATE rooms SET server_roomid = 'sip:chatroom-1@example.org' WHERE id = 'gone';");
    // The Room object is made while the row still exists, as when a room is deleted while somebody
    // has it open.
    const auto deletedRoom = room("gone");
    sql("DELETE FROM rooms WHERE id = 'gone';");
    storeMessage({.id = "received", .status = ChatMessageStatusReceived});
    ownMessage("sentBefore", ChatMessageStatusSent);

    // Loads a stored message, since a draft made here could not carry the status Received.
    const auto loaded = [&](const std::string& id) {
        return std::dynamic_pointer_cast<MessageNormal>(MessageLoader(db, engine).getMessage(id));
    };
    const auto expiring = [&](std::int64_t notAfter) {
        auto message = draft("hi");
        message->setVisibleNotAfter(std::make_shared<Time>(notAfter));
        return message;
    };
    struct Case {
        std::string name;
        std::shared_ptr<Room> room;
        std::shared_ptr<MessageNormal> message;
        std::string refusal;
    };
    // The first two messages are empty as well, yet the answer names the room. That fixes the
    // order: membership, then participants, then content.
    const std::vector<Case> cases = {
        {"not a member", room("left"), draft(""), "Trying to send a message in a room where you are no longer a member"},
        {"no members, empty too", room("alone"), draft(""), "Trying to send a message in a room with no participants"},
        {"empty", room(), draft(""), "Trying to send an empty message (no text or attachments)"},
        {"received", room(), loaded("received"),
         "Trying to send a message with an illegal status (should be Unknown or Draft, but was "
         "ChatMessageStatusReceived)"},
        {"deleted room", deletedRoom, draft("hi"), "Trying to send in a deleted room"},
        {"expired", room(), expiring(kNow - 1), "Trying to send a message with NotVisibleAfterTime in the past"},
    };
    for (const auto& c : cases) {
        // Counted anew for each case, so one stored message is blamed on the request that stored
        // it.
        const std::size_t before = messageCount();
        const auto answer = sendMessage(c.message, c.room);
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_FALSE(answer->getSuccess()) << c.name;
        EXPECT_EQ(answer->getError(), c.refusal) << c.name;
        EXPECT_EQ(messageCount(), before) << c.name;
    }
    // A message whose id is stored as anything but a draft was sent already.
    auto again = draft("hi");
    // Gives the row of the sent message the id of the new draft. The draft object itself still
    // looks unsent, so only the lookup in the database can refuse it.
    sql("UPDATE messages SET id = ? WHERE id = 'sentBefore';", {again->getMessageId()});
    EXPECT_EQ(sendMessage(again, room())->getError(), "Trying to send a message which has already been sent");
    // The limit is inclusive: kNow - 1 was refused above, while kNow equals the handler's clock
    // and is accepted.
    EXPECT_TRUE(sendMessage(expiring(kNow), room())->getSuccess()) << "a not-after time of now is not past";
}

TEST_F(ChatMessages, BlanksOnlyAreEmptyAsMarkdownButTextAsPlainText) {
    // The draft's format follows these answers: 2 for markdown with them on, 1 for plain text once
    // the capability is off. The draft must be made after the answers are set, which is why each
    // one comes directly below its setting.
    ON_CALL(*engine, hasCapability(_)).WillByDefault(Return(true));
    ON_CALL(*engine, isFeatureEnabled(_)).WillByDefault(Return(true));
    const auto markdown = draft("   ");
    ASSERT_EQ(markdown->getFormat(), 2);
    EXPECT_EQ(sendMessage(markdown, room())->getError(), "Trying to send an empty message (no text or attachments)");
    // Replaces the earlier default. Turning off the capability is enough, the feature stays
    // enabled.
    ON_CALL(*engine, hasCapability(_)).WillByDefault(Return(false));
    const auto plain = draft("   ");
    ASSERT_EQ(plain->getFormat(), 1);
    EXPECT_TRUE(sendMessage(plain, room())->getSuccess());
    EXPECT_EQ(status(plain->getMessageId()), ChatMessageStatusPending);
}

TEST_F(ChatMessages, AnAcceptedMessageIsStoredPendingAsTheOwnUsersAndAnswered) {
    // The Room and the message are kept as objects, because the request must update them too: the
    // message gets its stored sent time and its sender, and the room's count goes to 1.
    const auto target = room();
    const auto message = draft("hello");
    const auto answer = sendMessage(message, target);
    ASSERT_TRUE(answer->getSuccess());
    EXPECT_EQ(status(message->getMessageId()), ChatMessageStatusPending);
    EXPECT_EQ(getFirstRowText(db->getMessage(message->getMessageId()), "userid"), "me@example.org");
    EXPECT_EQ(message->getSent(), column(message->getMessageId(), "sent"));
    EXPECT_TRUE(message->isSentByMe());
    EXPECT_EQ(target->getMessageCount(), 1);
    EXPECT_TRUE(transport->callsOf("sendMessageInRoom").empty()) << "the request does no transport work";
}

// ---- The send pass ----

TEST_F(ChatMessages, AMessageGoesOutOnlyOnceTheRoomIsJoinedNotSyncingAndItsKeysAreUsable) {
    const auto message = draft("hello");
    ASSERT_TRUE(sendMessage(message, room())->getSuccess());
    const std::string id = message->getMessageId();
    struct Step {
        bool joined, syncing, keys;
        int expected;
    };
    // Each of the first three steps has exactly one obstacle: not joined, still syncing, keys not
    // usable. The message has to stay pending through them and leave on the fourth. Since the same
    // message is used throughout, the final count of 1 also shows that no earlier pass sent it.
    for (const Step step : {Step{false, false, true, ChatMessageStatusPending},
                            Step{true, true, true, ChatMessageStatusPending},
                            Step{true, false, false, ChatMessageStatusPending},
                            Step{true, false, true, ChatMessageStatusSent}}) {
        transport->roomJoined = step.joined;
        transport->roomSyncing = step.syncing;
        transport->limeKeysReady = step.keys;
        poll();
        EXPECT_EQ(status(id), step.expected) << step.joined << step.syncing << step.keys;
    }
    EXPECT_EQ(sends(), 1u);
}

TEST_F(ChatMessages, ARoomNotCreatedIsAskedForOnlyWhenItHasSomethingToSend) {
    storeRoom({.id = "new", .created = RoomStatusNotCreated});
    db->addUserToRoom("ann@example.org", "new", 0);
    // A pass over the empty new room comes first, so the later request for a chat room can only be
    // caused by the message.
    poll();
    EXPECT_TRUE(transport->callsOf("createChatRoom").empty());
    ASSERT_TRUE(sendMessage(draft("first"), room("new"))->getSuccess());
    poll();
    EXPECT_EQ(transport->callsOf("createChatRoom").size(), 1u);
    // The room is now waiting for its creation. The message waits with it, which the count of 0
    // confirms.
    EXPECT_EQ(getFirstRowInt(db->getRoomStatus("new"), "created"), RoomStatusCreationPending);
    EXPECT_EQ(sends(), 0u) << "nothing is sent before the room exists";
}

TEST_F(ChatMessages, TwoPendingMessagesGoOutInOnePassOldestFirst) {
    transport->roomJoined = true;
    transport->limeKeysReady = true;
    // The newer message is stored first, so the order of the rows is not the order of the sent
    // times. A single pass has to send both.
    ownMessage("second", ChatMessageStatusPending, "", 2000);
    ownMessage("first", ChatMessageStatusPending, "", 1000);
    poll();
    EXPECT_EQ(status("first"), ChatMessageStatusSent);
    EXPECT_EQ(status("second"), ChatMessageStatusSent);
    EXPECT_EQ(sends(), 2u);
}

// A member list (type 4) waits until it is more than ten seconds old, then goes out ahead of the
// room's other messages. They stay pending until it is delivered, even when they are older.
TEST_F(ChatMessages, TheMemberListGoesFirstAfterTenSecondsAndHoldsTheRoomUntilDelivered) {
    transport->roomJoined = true;
    transport->limeKeysReady = true;
    // Twice as old as the member list, so it would go first if age alone decided.
    ownMessage("older", ChatMessageStatusPending, "", kNow - 20000);
    storeMessage({.id = "info", .userId = "me@example.org", .status = ChatMessageStatusPending, .type = 4,
                  .sent = kNow - 10000});
    poll();
    EXPECT_EQ(status("info"), ChatMessageStatusPending) << "exactly ten seconds old waits";
    EXPECT_EQ(status("older"), ChatMessageStatusPending) << "nothing passes a waiting member list";
    // The member list is now 10001 milliseconds old instead of exactly 10000, which makes it due.
    clock = kNow + 1;
    poll();
    EXPECT_EQ(status("info"), ChatMessageStatusSent);
    EXPECT_EQ(transport->callsOf("sendParticipantInfo").size(), 1u);
    // The member list is sent but not delivered, and that still holds back the older message.
    poll();
    EXPECT_EQ(status("older"), ChatMessageStatusPending) << "held while the member list is not delivered";
    EXPECT_TRUE(log.mentions("Not sending while we have undelivered participantInfo"));
    EXPECT_EQ(sends(), 0u);
}

TEST_F(ChatMessages, ANotMemberRoomFailsItsPendingMessagesAndAnEmptyOneFailsWithAnEvent) {
    storeRoom({.id = "left", .created = RoomStatusNotMember});
    // The room is one the own user does not belong to. Its message fails quietly, without a
    // failure event.
    storeMessage({.id = "stuck", .roomId = "left", .userId = "me@example.org", .status = ChatMessageStatusPending});
    // Joined and with usable keys, r1 puts nothing in the way of its message, so the failure comes
    // from the message itself.
    transport->roomJoined = true;
    transport->limeKeysReady = true;
    storeMessage({.id = "blank", .userId = "me@example.org", .content = "", .status = ChatMessageStatusPending});
    poll();
    EXPECT_EQ(status("stuck"), ChatMessageStatusErrorSent);
    EXPECT_EQ(status("blank"), ChatMessageStatusErrorSent);
    // Two messages failed but only one event is posted, the one for the message in r1.
    ASSERT_EQ(events->of<MessageDeliveryFailed>().size(), 1u);
    EXPECT_EQ(events->of<MessageDeliveryFailed>()[0]->getMessage()->getMessageId(), "blank");
}

// ---- Resending ----

TEST_F(ChatMessages, AFailureIsResentOnlyAfterTenSecondsAndBelowFiveFailures) {
    // Both messages are already delivered and carry a recorded failure. One lacks a millisecond of
    // waiting and has a failure left, the other has waited a minute but has used up its five.
    ownMessage("m", ChatMessageStatusDelivered, "g-m");
    ownMessage("tired", ChatMessageStatusDelivered, "g-tired");
    setColumn("m", "last_failure_time", kNow - 10000);
    setColumn("m", "retries", 4);
    setColumn("tired", "last_failure_time", kNow - 60000);
    setColumn("tired", "retries", 5);
    poll();
    EXPECT_EQ(sends(), 0u) << "exactly ten seconds old is not due";
    // One millisecond more makes the failure 10001 old, and the message with four failures is
    // sent.
    clock = kNow + 1;
    poll();
    EXPECT_EQ(sends(), 1u);
    // Sending clears the failure time, so the next pass does not send it again. The status stays
    // Delivered because the resend does not undo what the server confirmed earlier.
    EXPECT_EQ(column("m", "last_failure_time"), 0);
    EXPECT_EQ(status("m"), ChatMessageStatusDelivered);
    poll();
    EXPECT_EQ(sends(), 1u) << "five failures: never again";
}

TEST_F(ChatMessages, AStartedTransportMarksUnconfirmedMessagesForResend) {
    ownMessage("unconfirmed", ChatMessageStatusSent);
    // SetUp has already reported the transport ready once, before r1 was stored. This second
    // report finds a sent message without confirmation and records a failure for it, without
    // touching its status.
    chat->transportIsReady();
    EXPECT_NE(column("unconfirmed", "last_failure_time"), 0);
    EXPECT_EQ(column("unconfirmed", "retries"), 1);
    EXPECT_EQ(status("unconfirmed"), ChatMessageStatusSent);
}

// Three outcomes of one report. A sent message goes back to Pending and takes the reported global
// id. A delivered one keeps its status and only counts a failure. One in a room without other
// members fails at once, as there is nobody to retry for.
TEST_F(ChatMessages, ASendFailureRetriesResendsOrFailsByWhatTheServerHad) {
    ownMessage("sent", ChatMessageStatusSent);
    ownMessage("delivered", ChatMessageStatusDelivered, "g-d");
    storeRoom({.id = "alone"});
    storeMessage({.id = "lonely", .roomId = "alone", .userId = "me@example.org", .status = ChatMessageStatusSent});
    chat->onMessageSendFailed("sent", "g-s", false);
    // No message id is given here, so the message is found through its global id.
    chat->onMessageSendFailed("", "g-d", false);
    chat->onMessageSendFailed("lonely", "", false);
    EXPECT_EQ(status("sent"), ChatMessageStatusPending);
    EXPECT_EQ(idOf("g-s"), "sent");
    EXPECT_EQ(status("delivered"), ChatMessageStatusDelivered);
    EXPECT_EQ(column("delivered", "retries"), 1);
    EXPECT_EQ(status("lonely"), ChatMessageStatusErrorSent);
    ASSERT_EQ(events->of<MessageDeliveryFailed>().size(), 1u);
}

// A message whose sending fails before the server takes it (a refused file upload) is tried
// again after ten seconds, holding the room's later messages behind it, and fails for good
// at its fifth failure.
TEST_F(ChatMessages, AFailingSendIsRetriedAfterAWaitAndFailsForGoodAtTheFifthFailure) {
    transport->roomJoined = true;
    transport->limeKeysReady = true;
    ownMessage("m", ChatMessageStatusSent, "", 1000);
    ownMessage("later", ChatMessageStatusPending, "", 2000);
    // The expected total over the loop is 2, 3, 4 and 5: the first round sends both messages, each
    // later one only the failed message.
    std::size_t expectedSends = 0;
    for (int failure = 1; failure < 5; ++failure) {
        chat->onMessageSendFailed("m", "", false);
        EXPECT_EQ(status("m"), ChatMessageStatusPending) << failure;
        EXPECT_EQ(column("m", "retries"), failure);
        // Moves the failure time back instead of moving the clock forward. Exactly 10000
        // milliseconds must still wait, and 10001 further down must not.
        setColumn("m", "last_failure_time", clock - 10000);
        poll();
        EXPECT_EQ(sends(), expectedSends) << "exactly ten seconds after failure " << failure << " waits";
        // Only in the first round is the later message still pending. After that it has been sent
        // and simply keeps its status.
        EXPECT_EQ(status("later"), failure == 1 ? ChatMessageStatusPending : ChatMessageStatusSent)
            << "a later message does not pass it";
        setColumn("m", "last_failure_time", clock - 10001);
        poll();
        // The first time the room's later message goes out behind it, in the same pass.
        expectedSends += failure == 1 ? 2 : 1;
        EXPECT_EQ(sends(), expectedSends) << "sent once more after failure " << failure;
        EXPECT_EQ(status("m"), ChatMessageStatusSent);
        EXPECT_EQ(status("later"), ChatMessageStatusSent);
        // The cleared failure time is what keeps the next pass from treating the message as due
        // for a resend.
        EXPECT_EQ(column("m", "last_failure_time"), 0);
        poll();
        EXPECT_EQ(sends(), expectedSends) << "the resend pass does not send it a second time";
    }
    // The fifth failure ends the retries: the status turns to failed and the user is told once.
    // The four failures before posted no event.
    chat->onMessageSendFailed("m", "", false);
    EXPECT_EQ(status("m"), ChatMessageStatusErrorSent);
    ASSERT_EQ(events->of<MessageDeliveryFailed>().size(), 1u);
    EXPECT_EQ(events->of<MessageDeliveryFailed>()[0]->getMessage()->getMessageId(), "m");
    // A minute is long past the wait, so this shows that the final status, and not the time, stops
    // the message.
    setColumn("m", "last_failure_time", clock - 60000);
    poll();
    EXPECT_EQ(sends(), expectedSends) << "never sent again";
}

TEST_F(ChatMessages, ARefusedResendFailsAnUnconfirmedOwnMessageAndKeepsTheOthers) {
    ownMessage("unconfirmed", ChatMessageStatusSent, "g-u");
    ownMessage("confirmed", ChatMessageStatusDelivered, "g-c");
    storeMessage({.id = "theirs", .status = ChatMessageStatusSent});
    db->setMessageGlobalId("g-t", "theirs");
    for (const char* globalId : {"g-u", "g-c", "g-t"}) {
        chat->onResendStopped(globalId);
    }
    // Only the own message that was sent without confirmation fails, and it alone posts an event.
    // A delivered message has reached the server, so a refused resend says nothing against it.
    EXPECT_EQ(status("unconfirmed"), ChatMessageStatusErrorSent);
    ASSERT_EQ(events->of<MessageDeliveryFailed>().size(), 1u);
    EXPECT_EQ(events->of<MessageDeliveryFailed>()[0]->getMessage()->getMessageId(), "unconfirmed");
    EXPECT_EQ(status("confirmed"), ChatMessageStatusDelivered);
    EXPECT_EQ(status("theirs"), ChatMessageStatusReceived);
}

// ---- Delivery reports ----

TEST_F(ChatMessages, ADeliveryMovesTheSentTimeBackToTheFirstFreeMillisecondOnce) {
    // These two take 1000 and 1001 in the room. A delivery at 1000 must therefore move the message
    // from 5000 to 1002, the first free time.
    storeMessage({.id = "a", .sent = 1000});
    storeMessage({.id = "b", .sent = 1001});
    ownMessage("mine", ChatMessageStatusSent, "", 5000);
    ownMessage("later", ChatMessageStatusSent, "", 5000);
    chat->onMessageDelivered("mine", "", 1000, "g-mine");
    EXPECT_EQ(status("mine"), ChatMessageStatusDelivered);
    EXPECT_EQ(column("mine", "sent"), 1002);
    EXPECT_EQ(idOf("g-mine"), "mine");
    ASSERT_EQ(events->of<MessageDelivered>().size(), 1u);
    EXPECT_EQ(events->of<MessageDelivered>()[0]->getRoom()->getRoomId(), "r1");
    // A second report, with an earlier time, finds the message already delivered. It is treated as
    // the outcome of a resend and posts no second event.
    chat->onMessageDelivered("mine", "", 900, "g-mine");
    EXPECT_TRUE(log.mentions("This was a resend. Message already has state Delivered."));
    EXPECT_EQ(events->of<MessageDelivered>().size(), 1u);
    chat->onMessageDelivered("later", "", 6000, "g-later");
    EXPECT_EQ(column("later", "sent"), 5000) << "a later delivery time leaves the sent time";
}

// A report can arrive after a message was withdrawn. Delivery, failure and refused resend are
// tried on both statuses, and none may change the status or post an event.
TEST_F(ChatMessages, AReportNeverRevivesADraftOrADeletedMessage) {
    for (const int withdrawn : {ChatMessageStatusDraft, ChatMessageStatusDeleted}) {
        const std::string id = "m" + std::to_string(withdrawn);
        ownMessage(id, withdrawn, "g-" + id);
        chat->onMessageDelivered(id, "", 500, "g-" + id);
        chat->onMessageSendFailed(id, "g-" + id, false);
        chat->onResendStopped("g-" + id);
        EXPECT_EQ(status(id), withdrawn);
    }
    EXPECT_TRUE(events->of<MessageDelivered>().empty());
    EXPECT_TRUE(events->of<MessageDeliveryFailed>().empty());
}

// Counts up from the wanted time until the room has no message there. In r1, 1000 and 1001 are
// taken, so the answer is 1002, although r2 has a message at that time. A free time such as 999 is
// returned unchanged.
TEST_F(ChatMessages, TheSentTimeOfAMessageIsUniqueInItsRoom) {
    storeMessage({.id = "a", .sent = 1000});
    storeMessage({.id = "b", .sent = 1000});
    storeMessage({.id = "c", .sent = 1001});
    storeMessage({.id = "elsewhere", .roomId = "r2", .sent = 1002});
    EXPECT_EQ(chat->getUniqueSentTime("r1", 1000), 1002);
    EXPECT_EQ(chat->getUniqueSentTime("r1", 999), 999);
    EXPECT_EQ(chat->getUniqueSentTime("r2", 1000), 1000);
}

// ---- Incoming messages ----

TEST_F(ChatMessages, MessagesOfOneSentTimeGetSuccessiveMilliseconds) {
    // The same sent time three times: the first keeps 7000, the others move on to 7001 and 7002,
    // so the room keeps the order of arrival.
    receive("g1", "ann@example.org", true, 7000);
    receive("g2", "ann@example.org", true, 7000);
    receive("g3", "ann@example.org", true, 7000);
    EXPECT_EQ(column(idOf("g1"), "sent"), 7000);
    EXPECT_EQ(column(idOf("g2"), "sent"), 7001);
    EXPECT_EQ(column(idOf("g3"), "sent"), 7002);
    EXPECT_EQ(status(idOf("g1")), ChatMessageStatusReceived);
    const auto received = events->of<MessageReceived>();
    ASSERT_EQ(received.size(), 3u);
    // The update flag is false for a new message. It is true when a message replaces its
    // placeholder.
    EXPECT_FALSE(received[0]->getUpdate());
    EXPECT_EQ(received[0]->getRoom()->getRoomId(), "r1");
}

TEST_F(ChatMessages, AMessageSeenBeforeIsDropped) {
    // The first copy is stored. The second is dropped for its global id, and the third, which
    // cannot be decrypted, must not turn the stored message into a placeholder.
    receive("g1");
    receive("g1");
    receive("g1", "ann@example.org", false);
    EXPECT_EQ(messageCount(), 1u);
    EXPECT_EQ(events->of<MessageReceived>().size(), 1u);
    EXPECT_TRUE(log.mentions("Message already exists with globalid - ignore this one"));
    EXPECT_TRUE(log.mentions("Message was not decryptable - ignore this one"));
}

TEST_F(ChatMessages, ADecryptableCopyReplacesItsPlaceholderKeepingIdAndSentTime) {
    // A message that cannot be decrypted leaves a placeholder of type 7, announced by an event of
    // its own.
    receive("g1", "ann@example.org", false, 7000);
    const std::string id = idOf("g1");
    EXPECT_EQ(column(id, "type"), 7);
    ASSERT_EQ(events->of<NonDecryptableMessageReceived>().size(), 1u);
    // The readable copy fills the same row: the type becomes 0 and the event is marked as an
    // update. Its own time of 9000 is ignored, so the message does not move in the room.
    receive("g1", "ann@example.org", true, 9000);
    EXPECT_EQ(idOf("g1"), id);
    EXPECT_EQ(column(id, "type"), 0);
    EXPECT_EQ(column(id, "sent"), 7000);
    ASSERT_EQ(events->of<MessageReceived>().size(), 1u);
    EXPECT_TRUE(events->of<MessageReceived>()[0]->getUpdate());
}

TEST_F(ChatMessages, APlaceholderIsReplacedOnlyByItsOwnSenderInItsOwnRoom) {
    storeRoom({.id = "r2"});
    // Ann is a member of r2 as well, so her copy there is refused for not matching the
    // placeholder's room, and not because she is a stranger to that room.
    db->addUserToRoom("ann@example.org", "r2", 0);
    receive("g1", "ann@example.org", false, 7000);
    const std::string id = idOf("g1");
    // Bob uses the global id of ann's placeholder. Accepting the copy would show his text under
    // her name or change the sender of a stored message.
    receive("g1", "bob@example.org", true, 7000);
    receive("g1", "ann@example.org", true, 7000, "r2");
    EXPECT_EQ(column(id, "type"), 7);
    EXPECT_EQ(getFirstRowText(db->getMessage(id), "userid"), "ann@example.org");
    EXPECT_EQ(messageCount(), 1u);
    EXPECT_TRUE(events->of<MessageReceived>().empty());
}

TEST_F(ChatMessages, AMessageForAnEmptyOrUnknownRoomIsDropped) {
    // One room id is empty and the other names no stored room. Neither message may create a row or
    // an event.
    receive("g1", "ann@example.org", true, 7000, "");
    receive("g2", "ann@example.org", true, 7000, "nowhere");
    EXPECT_EQ(messageCount(), 0u);
    EXPECT_TRUE(events->of<MessageReceived>().empty());
}

TEST_F(ChatMessages, AnOwnMessageFromAnotherDeviceIsDeliveredAndRead) {
    // The sender is the own user, so the server already has the message and the user has seen it:
    // it starts as Delivered and with a read time, not as Received.
    receive("g1", "me@example.org");
    const std::string id = idOf("g1");
    EXPECT_EQ(status(id), ChatMessageStatusDelivered);
    EXPECT_FALSE(sql("SELECT read FROM messages WHERE id = ? AND read IS NOT NULL;", {id}).empty());
}

// The reply names its target by global id, but the row stores the local message id, so the target
// has to be found first. When it is not, the reply is stored without a link.
TEST_F(ChatMessages, AReplyIsLinkedOnlyToAStoredMessage) {
    receive("target");
    receive("reply", "ann@example.org", true, 6000, "r1", "target");
    receive("orphan", "ann@example.org", true, 6000, "r1", "unknown");
    EXPECT_EQ(getFirstRowText(db->getMessage(idOf("reply")), "replyid"), idOf("target"));
    // A missing link may be stored as null or as empty text, and either counts as none.
    EXPECT_TRUE(isFirstRowNull(db->getMessage(idOf("orphan")), "replyid") ||
                getFirstRowText(db->getMessage(idOf("orphan")), "replyid").empty());
}

TEST_F(ChatMessages, AReplyIsLinkedOnlyToAMessageOfItsOwnRoom) {
    storeRoom({.id = "r2"});
    db->addUserToRoom("ann@example.org", "r2", 0);
    ownMessage("elsewhere", ChatMessageStatusDelivered, "g-elsewhere");
    // ownMessage() offers no room, so the message is moved to r2 afterwards. Its global id can
    // still be found, which leaves the room as the only reason against the link.
    setColumn("elsewhere", "roomid", std::string("r2"));
    receive("reply", "ann@example.org", true, 6000, "r1", "g-elsewhere");
    ASSERT_FALSE(idOf("reply").empty()) << "the message itself is taken";
    EXPECT_TRUE(isFirstRowNull(db->getMessage(idOf("reply")), "replyid") ||
                getFirstRowText(db->getMessage(idOf("reply")), "replyid").empty());
    // The reply must stay in the room it arrived in and not follow the message it refers to.
    EXPECT_EQ(MessageLoader(db, engine).getMessage(idOf("reply"))->getRoomId(), "r1");
}

// A sent message's global id is ours: a received message that carries it is not taken, and
// the sent message stays the only one under it.
TEST_F(ChatMessages, AReceivedMessageCannotTakeTheGlobalIdOfASentOne) {
    ownMessage("mine", ChatMessageStatusDelivered, "g-mine");
    receive("g-mine");
    EXPECT_EQ(messageCount(), 1u);
    EXPECT_EQ(db->getMessageByGlobalId("g-mine").size(), 1u);
    EXPECT_EQ(idOf("g-mine"), "mine");
    // The stored content is still its own text and not the "hello" of the received message, so the
    // row was not overwritten.
    EXPECT_EQ(getFirstRowText(db->getMessage("mine"), "content"), "text");
    EXPECT_TRUE(events->of<MessageReceived>().empty());
}

// Three things go together: the stored flag is cleared, the room list is announced as changed, and
// the room inside the message event already counts as visible.
TEST_F(ChatMessages, AMessageInAHiddenRoomShowsTheRoomAgain) {
    db->setRoomHidden(1, "r1");
    receive("g1");
    EXPECT_EQ(getFirstRowInt(sql("SELECT hidden FROM rooms WHERE id = 'r1';"), "hidden"), 0);
    EXPECT_EQ(events->of<RoomListUpdated>().size(), 1u);
    EXPECT_FALSE(events->of<MessageReceived>()[0]->getRoom()->isHidden());
}

// ---- Receipts ----

TEST_F(ChatMessages, ReceiptsAreStoredPerMemberAndTheSendersOwnAreIgnored) {
    ownMessage("mine", ChatMessageStatusDelivered, "g-mine");
    const auto ann = storedPerson("ann@example.org");
    const auto me = storedPerson("me@example.org");
    // The read report comes before the delivery report. It must not fill in a delivery time, so
    // the column stays empty until the report at 2000 arrives.
    chat->onMessageReadBy("g-mine", ann, 3000);
    auto rows = db->getMessageStatus("g-mine", "ann@example.org");
    EXPECT_TRUE(isFirstRowNull(rows, "delivered")) << "a read report alone leaves delivered empty";
    EXPECT_EQ(getFirstRowInt(rows, "read"), 3000);
    chat->onMessageDeliveredTo("g-mine", ann, 2000);
    EXPECT_EQ(getFirstRowInt(db->getMessageStatus("g-mine", "ann@example.org"), "delivered"), 2000);
    ASSERT_EQ(events->of<MessageDeliveredUpdate>().size(), 1u);
    ASSERT_EQ(events->of<MessageReadUpdate>().size(), 1u);
    EXPECT_EQ(events->of<MessageReadUpdate>()[0]->getParticipant()->getId(), "ann@example.org");
    // The own user sent this message, so a receipt of theirs says nothing about a recipient. It is
    // logged and causes no event.
    chat->onMessageReadBy("g-mine", me, 4000);
    EXPECT_TRUE(log.mentions("Ignore status from sender of message"));
    EXPECT_EQ(events->of<MessageReadUpdate>().size(), 1u);
    // Without a message under the global id there is nothing to attach the receipt to, and the
    // event count stays at 1.
    chat->onMessageDeliveredTo("unknown", ann, 4000);
    EXPECT_EQ(events->of<MessageDeliveredUpdate>().size(), 1u);
}

// Here the message is ann's and the receipts come from the own user. A delivery is of no interest,
// while a read report marks the message itself as read. No per-member status is stored for either.
TEST_F(ChatMessages, ReceiptsFromTheOwnOtherDeviceMarkReadOnly) {
    receive("g1");
    const std::string id = idOf("g1");
    const auto me = storedPerson("me@example.org");
    chat->onMessageDeliveredTo("g1", me, 2000);
    EXPECT_TRUE(db->getMessageStatuses("g1").empty());
    EXPECT_TRUE(events->of<MessageDeliveredUpdate>().empty());
    chat->onMessageReadBy("g1", me, 3000);
    EXPECT_TRUE(db->getMessageStatuses("g1").empty());
    EXPECT_FALSE(sql("SELECT read FROM messages WHERE id = ? AND read IS NOT NULL;", {id}).empty());
    EXPECT_EQ(events->of<MessageReadUpdate>().size(), 1u);
}

// ---- Read state and composing ----

TEST_F(ChatMessages, MarkingARoomReadTellsTheTransportOnlyWhenSomethingWasUnread) {
    receive("g1");
    // The same Room object serves both requests, so the last check shows that its own unread count
    // is brought up to date. The second request finds nothing unread and therefore does not reach
    // the transport again.
    const auto target = room();
    dispatch(std::make_shared<RoomMarkAsReadReq>(target));
    dispatch(std::make_shared<RoomMarkAsReadReq>(target));
    const auto answers = events->of<RoomMarkAsReadResp>();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0]->getHadUnread());
    EXPECT_FALSE(answers[1]->getHadUnread());
    EXPECT_EQ(transport->callsOf("markRoomAsRead").size(), 1u);
    EXPECT_EQ(target->getUnreadCount(), 0);
}

TEST_F(ChatMessages, ComposingGoesToTheTransportAndComesBackWithoutTheUserOrDuplicates) {
    dispatch(std::make_shared<RoomComposeReq>(room()));
    EXPECT_EQ(transport->callsOf("compose").size(), 1u);
    // Takes the number of all events, because a compose request without a room must produce no
    // event of any type, just a log line.
    const std::size_t before = events->all().size();
    dispatch(std::make_shared<RoomComposeReq>(nullptr));
    EXPECT_EQ(events->all().size(), before) << "no answer";
    EXPECT_TRUE(log.mentions("Compose called on nullptr room"));

    const auto ann = storedPerson("ann@example.org");
    const auto bob = storedPerson("bob@example.org");
    // The own user is in the list and bob comes twice, from two lookups. Two people remain, with
    // ann before bob although bob was reported first.
    chat->onComposeReceived("r1", {bob, storedPerson("me@example.org"), ann, storedPerson("bob@example.org")});
    const auto updates = events->of<RoomComposeUpdate>();
    ASSERT_EQ(updates.size(), 1u);
    const auto composers = updates[0]->getComposers();
    ASSERT_EQ(composers.size(), 2u);
    EXPECT_EQ(composers[0]->getId(), "ann@example.org");
    EXPECT_EQ(composers[1]->getId(), "bob@example.org");
}

TEST_F(ChatMessages, TheFramesCallbacksAnswerFromTheEngineAndTheDatabase) {
    chat->storeReceivedGlobalId("g9");
    EXPECT_TRUE(db->isMessageReceived("g9"));
    EXPECT_FALSE(chat->isSendDeliveredImdn());
    // Allows exactly one question about this feature, so the callback has to ask the engine and
    // for the right feature.
    EXPECT_CALL(*engine, isFeatureEnabled(FeatureReadStatusForAll)).WillOnce(Return(true));
    EXPECT_TRUE(chat->isReadStatusForAll());
    EXPECT_TRUE(chat->isInOwnDomain(storedPerson("ann@example.org")));
    person("eve");
    // The id is changed directly in the table, so the domain differs from the own one only in the
    // case of a letter.
    sql("UPDATE users SET id = 'eve@Example.org' WHERE id = 'eve@example.org';");
    EXPECT_FALSE(chat->isInOwnDomain(storedPerson("eve@Example.org"))) << "the domain compares case-sensitively";
    const auto created = chat->getParticipantFromSip("sip:zoe@vrmq.example.org", "Zoe", "Zed");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getId(), "zoe@example.org");
    // When no room can be made, the callback returns an empty id and logs the address, so callers
    // must be ready for an empty result.
    EXPECT_EQ(chat->onRoomFound("sip:chatroom-1@vrmq.example.org", "", {}, {}, false), "");
    EXPECT_TRUE(log.mentions("No room could be made for chat room sip:chatroom-1@vrmq.example.org"))
        << "the engine of this fixture makes no rooms";
}

} // namespace
} // namespace vantorel::test
