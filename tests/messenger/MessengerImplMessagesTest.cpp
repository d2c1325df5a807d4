// The engine's message operations: message pages loaded on the SDK thread, the pending list,
// the unread count, the next readable time, the timer notice and the standard messages.

#include "EngineWithRoom.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/StandardMessage.h"
#include "communication-sdk/StandardMessages.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::test {
namespace {

// Writes messages and standard messages straight into the main database and checks what the
// engine's operations make of them. Operations with a callback go through answerOf, which hands
// back the typed answer or null; the others are called directly. The message tests compare ids,
// which shows both the selection and the order of a page. The standard-message tests change the
// list step by step and compare all texts after each change, so every expectation there builds on
// the steps before it.
class EngineMessages : public EngineWithRoom {
protected:
    // Three messages in r1, oldest first: bob's, the user's own, bob's.
    void storeConversation() {
        db->insertOrReplaceMessage("m1", "r1", "bob@example.org", "one", ChatMessageStatusReceived, 0, 1000, 1);
        db->insertOrReplaceMessage("m2", "r1", ownUserId(), "two", ChatMessageStatusSent, 0, 2000, 1);
        db->insertOrReplaceMessage("m3", "r1", "bob@example.org", "three", ChatMessageStatusReceived, 0, 3000, 1);
    }
    // Asked from the engine, so that m2 belongs to the very user whose messages ignoreOwn leaves
    // out.
    std::string ownUserId() { return engine().getSystemInfo().getUserId(); }
    // Gives the ids in the order of the answer; without an answer the list is empty.
    std::vector<std::string> page(std::uint32_t offset, std::uint32_t count, bool ignoreOwn) {
        const auto answer = answerOf<GetMessagesResp>([&](ResultCallback callback) {
            return engine().getMessages(room(), offset, count, ignoreOwn, callback);
        });
        std::vector<std::string> ids;
        if (answer) {
            const MessageList messages = answer->getMessages();
            for (int i = 0; i < messages.size(); ++i) {
                ids.push_back(messages[i]->getMessageId());
            }
        }
        return ids;
    }
};

TEST_F(EngineMessages, APageOfTheRoomIsLoadedWithItsOffsetCountAndOwnMessagesLeftOutOnRequest) {
    storeConversation();
    using Ids = std::vector<std::string>;
    // Offset and count run from the newest message backwards, while the page itself is listed
    // oldest first. So (0, 1) gives m3 and (1, 1) gives m2, yet a full page starts with m1.
    EXPECT_EQ(page(0, 30, false), (Ids{"m1", "m2", "m3"}));
    EXPECT_EQ(page(0, 30, true), (Ids{"m1", "m3"}));
    EXPECT_EQ(page(0, 1, false), (Ids{"m3"})) << "the newest first page";
    EXPECT_EQ(page(1, 1, false), (Ids{"m2"}));
    // An offset of 3 skips all three messages: past the end the page is empty, not an error.
    EXPECT_EQ(page(3, 30, false), Ids{});

    // The query form takes the query as it is.
    auto query = std::make_shared<MessageQuery>();
    query->setRoom(room());
    query->setIgnoreOwn(true);
    // Own messages are left out before the offset is applied: m1 and m3 remain, offset 1 skips m3
    // and m1 is left. Had m2 been counted, the offset would have landed on it.
    const auto answer = answerOf<GetMessagesResp>(
        [&](ResultCallback callback) { return engine().getMessages(query, 1, 1, callback); });
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->getMessages().size(), 1);
    EXPECT_EQ(answer->getMessages()[0]->getMessageId(), "m1");
}

// Paging back from the oldest message shown, as the application does while the user scrolls up:
// a message that arrives between two pages shifts an offset, not an anchor.
TEST_F(EngineMessages, PagesBackFromTheOldestShownGiveEveryMessageOnceWhileNewOnesArrive) {
    // Times from 1000 to 7000 make p7 the newest.
    for (int i = 1; i <= 7; ++i) {
        db->insertOrReplaceMessage("p" + std::to_string(i), "r1", "bob@example.org", "text",
                                   ChatMessageStatusReceived, 0, i * 1000, 1);
    }
    // Up to three messages older than the given one; null starts at the newest.
    const auto olderPage = [&](std::shared_ptr<Message> olderThan) {
        const auto answer = answerOf<GetMessagesResp>(
            [&](ResultCallback callback) { return messenger->getOlderMessages(room(), olderThan, 3, callback); });
        return answer ? answer->getMessages() : MessageList();
    };
    const auto idsOf = [](const MessageList& messages) {
        std::vector<std::string> ids;
        for (int i = 0; i < messages.size(); ++i) {
            ids.push_back(messages[i]->getMessageId());
        }
        return ids;
    };
    using Ids = std::vector<std::string>;
    const MessageList newest = olderPage(nullptr);
    ASSERT_EQ(idsOf(newest), (Ids{"p5", "p6", "p7"}));
    db->insertOrReplaceMessage("p8", "r1", "bob@example.org", "text", ChatMessageStatusReceived, 0, 8000, 1);
    // With p8 stored, offset 3 skips p8, p7 and p6, so the page begins again at p5, which the
    // first page already showed.
    EXPECT_EQ(page(3, 3, false), (Ids{"p3", "p4", "p5"})) << "the offset form repeats p5";
    // The first entry of a page is its oldest message and thus the anchor for the next. Before p5
    // come p2 to p4, whatever has arrived since.
    const MessageList second = olderPage(newest[0]);
    EXPECT_EQ(idsOf(second), (Ids{"p2", "p3", "p4"}));
    // Only p1 is older than p2, so the last page is shorter than the three asked for.
    EXPECT_EQ(idsOf(olderPage(second[0])), (Ids{"p1"}));
}

TEST_F(EngineMessages, PendingMessagesAndTheUnreadCountComeFromTheDatabase) {
    storeConversation();
    // The user's own message counts as read.
    db->executeQuery("UPDATE messages SET read = 2000 WHERE id = 'm2';", {}, false);
    // m1 and m3, the two from bob.
    EXPECT_EQ(engine().getNofUnreadMessages(), 2u);
    // Added after the unread count was checked, so it cannot affect it.
    db->insertOrReplaceMessage("m4", "r1", ownUserId(), "waiting", ChatMessageStatusPending, 0, 4000, 1);
    const auto pending = answerOf<GetPendingMessagesResp>(
        [&](ResultCallback callback) { return engine().getPendingMessages(callback); });
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(pending->getMessages().size(), 1);
    EXPECT_EQ(pending->getMessages()[0]->getMessageId(), "m4");
    // The answer is awaited before counting again; the count below would otherwise race with the
    // marking.
    const auto read = answerOf<RoomMarkAsReadResp>(
        [&](ResultCallback callback) { return engine().markRoomAsRead(room(), callback); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(engine().getNofUnreadMessages(), 0u);
}

TEST_F(EngineMessages, TheNextReadableTimeIsTheEarliestOfTheWaitingMessages) {
    // With no message waiting the result is null rather than a time of 0.
    EXPECT_EQ(engine().getTimestampOfNextMessageBecomingReadable(), nullptr);
    storeConversation();
    db->setMessageVisibleNotBefore(9000, "m1");
    db->setMessageVisibleNotBefore(7000, "m3");
    // The earliest of the three times on purpose: if the deleted m2 still counted, the result
    // would be 5000 instead of 7000.
    db->setMessageVisibleNotBefore(5000, "m2");
    db->setMessageStatus(ChatMessageStatusDeleted, "m2");
    const auto next = engine().getTimestampOfNextMessageBecomingReadable();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getMilliseconds(), 7000) << "a deleted message does not count";
}

TEST_F(EngineMessages, AStartedTimerReachesTheListenerWithItsMessage) {
    const auto message = engine().createMessage("hello");
    engine().notifyMessageTimerStarted(message);
    ASSERT_TRUE(waitForEvent<MessageTimerStarted>());
    // Compares the pointers: the listener gets the same message object, not a copy with equal
    // content.
    EXPECT_EQ(events().of<MessageTimerStarted>().front()->getMessage(), message);
}

// ---- Standard messages ----

class EngineStandardMessages : public EngineWithRoom {
protected:
    // client_weight stays NULL, as for a message the user has not yet put in order; only the
    // server's weight then decides its place.
    void serverMessage(const std::string& id, const std::string& text, int serverWeight) {
        db->executeQuery("INSERT INTO standard_messages (id, domain, message, client_weight, server_weight, "
                         "server_defined) VALUES (?, 'example.org', ?, NULL, ?, 1);",
                         {id, text, serverWeight}, false);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> shown;
        for (const auto& message : engine().getStandardMessages()->getMessages()) {
            shown.push_back(message->getMessage());
        }
        return shown;
    }
    // Fetches the list anew on each call, so the object matches what is stored at that moment;
    // null if no message has this text.
    std::shared_ptr<StandardMessage> withText(const std::string& text) {
        for (const auto& message : engine().getStandardMessages()->getMessages()) {
            if (message->getMessage() == text) {
                return message;
            }
        }
        return nullptr;
    }
};

TEST_F(EngineStandardMessages, TheUsersOrderHoldsAfterSavingAddingAndRemoving) {
    using Texts = std::vector<std::string>;
    EXPECT_EQ(texts(), Texts{});
    serverMessage("s1", "Call me", 1);
    serverMessage("s2", "On my way", 5);
    // Weight 5 stands before weight 1, although it was added second.
    EXPECT_EQ(texts(), (Texts{"On my way", "Call me"})) << "server weight, highest first";
    ASSERT_TRUE(withText("Call me")->isServerDefined());

    engine().addStandardMessage("Later");
    EXPECT_EQ(texts(), (Texts{"On my way", "Call me", "Later"})) << "a new one comes last";
    ASSERT_FALSE(withText("Later")->isServerDefined());

    // "Call me" is left out of the saved list on purpose, to show where a message without a saved
    // place goes.
    engine().saveStandardMessages({withText("Later"), withText("On my way")});
    EXPECT_EQ(texts(), (Texts{"Call me", "Later", "On my way"})) << "unsaved ones first, then the saved order";
    // Added after an order was saved, and still placed behind all saved ones.
    engine().addStandardMessage("Busy");
    EXPECT_EQ(texts(), (Texts{"Call me", "Later", "On my way", "Busy"}));

    // Both calls name server-defined messages and must change nothing: "Call me" stays in the list
    // and "Renamed" does not appear.
    engine().removeStandardMessage(withText("Call me"));
    engine().renameStandardMessage(withText("On my way"), "Renamed");
    EXPECT_EQ(texts(), (Texts{"Call me", "Later", "On my way", "Busy"})) << "server messages stay as they are";

    // The same two operations on the user's own messages do take effect; the renamed one keeps its
    // place in the middle.
    engine().renameStandardMessage(withText("Later"), "Much later");
    engine().removeStandardMessage(withText("Busy"));
    EXPECT_EQ(texts(), (Texts{"Call me", "Much later", "On my way"}));
}

} // namespace
} // namespace vantorel::test
