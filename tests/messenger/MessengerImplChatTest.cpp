// The engine's chat operations: posted to the core thread, handled by the chat handler,
// answered through the caller's callback.

#include "EngineFixture.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "db/Database.h"
#include "messenger/events/ChatEvents.h"
#include "objects/MessageNormal.h"
#include "objects/Room.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vantorel::test {
namespace {

class EngineChat : public EngineFixture {
protected:
    // An enrolled engine whose main database holds room r1 with bob as the other member.
    void SetUp() override {
        EngineFixture::SetUp();
        offerAccount();
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
        db = engine().getMainDatabase();
        db->insertUser("bob@example.org", "example.org", "Bob", "Tester", "sip:bob@vrmq.example.org", TavimoUser);
        db->executeQuery("INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, muted, admin) "
                         "VALUES ('r1', 'example.org', 0, '', 0, 0, 0, 0, 0);",
                         {}, false);
        db->addUserToRoom("bob@example.org", "r1", 0);
    }

    // Calls the operation with a callback that keeps the answer; waits for it.
    template <class Call> EventPtr answerOf(Call call) {
        std::mutex mutex;
        EventPtr answer;
        call([&](EventPtr event) {
            std::lock_guard lock(mutex);
            answer = std::move(event);
        });
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return answer != nullptr;
        }));
        std::lock_guard lock(mutex);
        return answer;
    }

    std::shared_ptr<Database> db;
};

TEST_F(EngineChat, ASentMessageIsStoredPendingAndAnsweredThroughTheCallback) {
    const auto self = engine().shared_from_this();
    const auto room = std::make_shared<Room>("r1", db, self);
    const auto message = std::make_shared<MessageNormal>("private words 7f3a", self);
    const auto answer = std::dynamic_pointer_cast<RoomSendMessageResp>(
        answerOf([&](ResultCallback callback) { return engine().sendMessage(room, message, callback); }));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->getSuccess()) << answer->getError();
    EXPECT_EQ(getFirstRowInt(db->getMessage(message->getMessageId()), "status"), ChatMessageStatusPending);
    EXPECT_FALSE(log.mentions("private words")) << "the text never reaches the log";

    const auto empty = std::make_shared<MessageNormal>("", self);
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
    EXPECT_FALSE(answer->getHadUnread());
    engine().sendComposing(room);
    EXPECT_TRUE(eventually([&] { return !transport->callsOf("compose").empty(); }));
}

} // namespace
} // namespace vantorel::test
