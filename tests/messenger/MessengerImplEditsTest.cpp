// The engine's draft, edit, deletion and reaction operations: posted to the core thread,
// handled by the chat handler, answered through the caller's callback.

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

using EngineEdits = EngineWithRoom;

// The three steps build on each other: the draft saved for the room is the one read back, and then
// the one deleted, each awaited before the next is posted.
TEST_F(EngineEdits, ADraftIsSavedReadAndDeletedThroughTheEngine) {
    const auto draft = std::make_shared<MessageNormal>("half a thought", engine().shared_from_this());
    const auto saved = answerOf<RoomSetDraftResp>(
        [&](ResultCallback callback) { return engine().setDraft(room(), draft, callback); });
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->getSuccess());
    const auto read = answerOf<RoomGetDraftResp>(
        [&](ResultCallback callback) { return engine().getDraft(room(), callback); });
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->getDraft(), nullptr);
    // Comparing the text shows that the saved draft came back, not merely some draft object.
    EXPECT_EQ(read->getDraft()->getMessageText(), "half a thought");
    const auto deleted = answerOf<RoomDeleteDraftResp>(
        [&](ResultCallback callback) { return engine().deleteDraft(room(), callback); });
    ASSERT_NE(deleted, nullptr);
    // The table itself is checked, as an answer alone would not show that the row with draft
    // status is gone.
    EXPECT_TRUE(db->getRoomMessagesByStatus(ChatMessageStatusDraft, "r1").empty());
}

TEST_F(EngineEdits, EditDeletionAndReactionRequestsAreAnsweredByTheChatHandler) {
    const auto self = engine().shared_from_this();
    const auto message = std::make_shared<MessageNormal>("first words", self);
    // The message is sent first so that the edit, the deletion and the reaction refer to one the
    // engine has already stored.
    ASSERT_NE(answerOf<RoomSendMessageResp>(
                  [&](ResultCallback callback) { return engine().sendMessage(room(), message, callback); }),
              nullptr);
    // Bob's devices are not known, so the room allows neither edits nor deletions.
    const auto edit = answerOf<RoomEditMessageResp>([&](ResultCallback callback) {
        return engine().editMessage(message, "secret second words", callback);
    });
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->getSuccess());
    // This must hold for a refused edit too, where an error line could easily quote the text it
    // rejected.
    EXPECT_FALSE(log.mentions("secret second words")) << "the text never reaches the log";
    const auto deletion = answerOf<RoomDeleteMessageResp>(
        [&](ResultCallback callback) { return engine().deleteMessage(message, callback); });
    ASSERT_NE(deletion, nullptr);
    EXPECT_FALSE(deletion->getSuccess());
    const auto toggled = answerOf<ToggleEmojiReactionResp>(
        [&](ResultCallback callback) { return engine().toggleEmojiReaction(message, "+1", callback); });
    ASSERT_NE(toggled, nullptr);
    EXPECT_EQ(toggled->getEmoji(), "+1");
    ASSERT_NE(toggled->getMessage(), nullptr);
    // The message had no reaction before, so one toggle leaves exactly one. It also shows that the
    // refused deletion did not stop the message from taking reactions.
    EXPECT_EQ(toggled->getMessage()->getReactions().size(), 1u);
}

TEST_F(EngineEdits, AStartedReadingTimeReachesTheChatHandlersNextExpiry) {
    // Lines of this kind may already be in the log, so the test compares against this count
    // instead of expecting a total of one.
    const std::size_t before = log.countMentions("Next expiring message is at");
    db->insertOrReplaceMessage("m", "r1", "bob@example.org", "x", ChatMessageStatusReceived, 0, 1, 1);
    // The time is in milliseconds since the epoch and comes before the message id. 4102444800000
    // ms are 47482 days of 86400 seconds, which is midnight UTC on 1 January 2100, the text
    // expected in the log.
    db->setMessageVisibleNotAfter(4102444800000, "m");
    engine().setExpiryTimes();
    // The log is read without waiting, so the line has to be written by the time setExpiryTimes
    // returns.
    EXPECT_EQ(log.countMentions("Next expiring message is at 2100-01-01T00:00:00Z (4102444800000)"), 1u);
    EXPECT_EQ(log.countMentions("Next expiring message is at"), before + 1);
}

} // namespace
} // namespace vantorel::test
