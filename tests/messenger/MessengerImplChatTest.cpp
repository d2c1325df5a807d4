// The engine's chat operations: posted to the core thread, handled by the chat handler,
// answered through the caller's callback.

#include "EngineWithRoom.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vantorel::test {
namespace {

using EngineChat = EngineWithRoom;

TEST_F(EngineChat, ASentMessageIsStoredPendingAndAnsweredThroughTheCallback) {
    // shared_from_this yields a pointer on the same reference count as the fixture's engine; a
    // second shared_ptr built from the raw object would destroy it twice.
    const auto self = engine().shared_from_this();
    const auto room = std::make_shared<Room>("r1", db, self);
    const auto message = std::make_shared<MessageNormal>("private words 7f3a", self);
    const auto answer = std::dynamic_pointer_cast<RoomSendMessageResp>(
        answerOf([&](ResultCallback callback) { return engine().sendMessage(room, message, callback); }));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->getSuccess()) << answer->getError();
    // Success here means accepted and stored, not delivered: the row found under the message's own
    // id is still pending.
    EXPECT_EQ(getFirstRowInt(db->getMessage(message->getMessageId()), "status"), ChatMessageStatusPending);
    EXPECT_FALSE(log.mentions("private words")) << "the text never reaches the log";

    const auto empty = std::make_shared<MessageNormal>("", self);
    // A refusal takes the same way back as a success, so a caller gets its callback for an empty
    // text too and finds the reason in the answer.
    const auto refused = std::dynamic_pointer_cast<RoomSendMessageResp>(
        answerOf([&](ResultCallback callback) { return engine().sendMessage(room, empty, callback); }));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getError(), "Trying to send an empty message (no text or attachments)");
}

TEST_F(EngineChat, MarkingReadAndTypingReachTheChatHandler) {
    const auto self = engine().shared_from_this();
    const auto room = std::make_shared<Room>("r1", db, self);
    const auto answer = std::dynamic_pointer_cast<RoomMarkAsReadResp>(
        answerOf([&](ResultCallback callback) { return engine().markRoomAsRead(room, callback); }));
    ASSERT_NE(answer, nullptr);
    // This test stores no message in the room beforehand, so the answer reports that nothing was
    // unread.
    EXPECT_FALSE(answer->getHadUnread());
    engine().sendComposing(room);
    // sendComposing takes no callback, so the call recorded at the transport is the only trace. It
    // is polled for because another thread makes it.
    EXPECT_TRUE(eventually([&] { return !transport->callsOf("compose").empty(); }));
}

} // namespace
} // namespace vantorel::test
