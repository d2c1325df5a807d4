// The chat handler's visibility window: messages released when their not-before time has
// passed and expired when their not-after time has passed. The database compares with its own
// clock, so the windows here lie seconds in the past or the future of the real time.

#include "StoredChat.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Message.h"
#include "handlers/chat/AttachmentLoader.h"
#include "misc/timetext.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

// Checks how the chat handler releases and expires messages by writing visibility windows straight
// into stored rows, running a check and reading back rows, attachments and update events. Two
// clocks take part: the handler's settable one decides whether an unforced check runs, and the
// database's own decides which messages are due. A forced check skips the first decision. The lock
// column records how far a message has come: 0 untouched, 1 released, 2 overwritten, 3 expired
// with its content kept.
constexpr int kExpiryOriginal = 3;
constexpr int kBecameVisible = 0;
constexpr int kExpired = 1;

// Provides times around the real present and a way to store messages with a window. The tests read
// the handler's reactions from the accumulated update events.
class ChatExpiry : public StoredChat {
protected:
    void SetUp() override {
        StoredChat::SetUp();
        realNow = static_cast<std::int64_t>(currentTimeMs());
        // One minute back and one hour ahead leave enough distance that the running time of a test
        // cannot move a message across its limit.
        past = realNow - 60'000;
        future = realNow + 3'600'000;
    }
    // A message of r1 with a window; a received one from ann unless own.
    void windowMessage(const std::string& id, int status, std::int64_t notBefore, std::int64_t notAfter,
                       bool own = false) {
        // The window is set by direct column writes after storing, so the handler does not learn
        // of it. Tests must force a check or have the next times determined first. A limit of 0
        // means that this side of the window is open.
        storeMessage({.id = id, .userId = own ? "me@example.org" : "ann@example.org", .status = status});
        setColumn(id, "visible_not_before", notBefore);
        setColumn(id, "visible_not_after", notAfter);
    }
    std::vector<std::shared_ptr<MessageExpiryUpdate>> updates() { return events->of<MessageExpiryUpdate>(); }
    // On release with a copy, the original's content is replaced by the id of the copy. Without
    // one, this simply returns the message's own text.
    std::string copyOf(const std::string& id) { return text(id, "content"); }

    std::int64_t realNow = 0;
    std::int64_t past = 0;
    std::int64_t future = 0;
};

// ---- Released ----

TEST_F(ChatExpiry, AReceivedMessageIsReleasedAsANewUnreadCopyThatTakesItsIdAndAttachments) {
    windowMessage("m", ChatMessageStatusReceived, past, 0);
    db->setMessageGlobalId("g-m", "m");
    // The original is marked as read so that the copy's empty read column proves a fresh unread
    // state and not one carried over.
    db->markMessageRead("m");
    const std::string file = attach("m", "a1");
    chat->checkExpiry(true);

    const std::string copy = copyOf("m");
    ASSERT_NE(copy, "m");
    ASSERT_FALSE(row(copy).empty()) << "the original's content names its copy";
    EXPECT_EQ(column("m", "type"), kExpiryOriginal);
    EXPECT_TRUE(isNull("m", "globalid") || text("m", "globalid").empty());
    EXPECT_EQ(column("m", "visible_duration_locked"), 1);
    EXPECT_EQ(column(copy, "type"), 0);
    // The copy is dated to the moment it became visible, not to the arrival of the original.
    EXPECT_EQ(column(copy, "sent"), past);
    EXPECT_TRUE(isNull(copy, "read"));
    EXPECT_EQ(text(copy, "content"), "text");
    EXPECT_EQ(text(copy, "globalid"), "g-m");
    EXPECT_EQ(column(copy, "status"), ChatMessageStatusReceived);
    EXPECT_EQ(column(copy, "visible_duration_locked"), 1);
    EXPECT_EQ(linkedMessage("a1"), copy);
    EXPECT_TRUE(exists(file));
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(updates()[0]->getKind(), kBecameVisible);
    // The event names the original, so the copy has to be found through the original's content.
    EXPECT_EQ(updates()[0]->getMessage()->getMessageId(), "m");
    EXPECT_EQ(updates()[0]->getRoom()->getRoomId(), "r1");
}

// The original stays as the record of the arrival: only its copy is a message to read.
TEST_F(ChatExpiry, AReleasedMessageCountsOnceAsUnread) {
    windowMessage("m", ChatMessageStatusReceived, past, 0);
    ASSERT_EQ(room()->getUnreadCount(), 1);
    chat->checkExpiry(true);
    ASSERT_NE(copyOf("m"), "m");
    EXPECT_EQ(db->getNofUnreadMessages(), 1);
    EXPECT_EQ(room()->getUnreadCount(), 1);
    EXPECT_TRUE(isNull(copyOf("m"), "read"));
}

TEST_F(ChatExpiry, AnOwnMessageIsReleasedWithoutACopyUnlessSentMessagesExpireToo) {
    // An own message is normally released in place: it keeps its type and the message count stays.
    // Only with the feature on does it become an original with one copy, like a received one.
    for (const bool alsoSent : {false, true}) {
        features = alsoSent ? std::set<Feature>{FeatureAlsoExpireSentMessages} : std::set<Feature>{};
        const std::string id = alsoSent ? "alsoSent" : "own";
        windowMessage(id, ChatMessageStatusDelivered, past, 0, true);
        const std::size_t before = messageCount();
        chat->checkExpiry(true);
        EXPECT_EQ(column(id, "visible_duration_locked"), 1) << alsoSent;
        EXPECT_EQ(messageCount(), before + (alsoSent ? 1 : 0)) << alsoSent;
        EXPECT_EQ(column(id, "type"), alsoSent ? kExpiryOriginal : 0) << alsoSent;
        ASSERT_FALSE(updates().empty());
        EXPECT_EQ(updates().back()->getKind(), kBecameVisible);
        EXPECT_EQ(updates().back()->getMessage()->getMessageId(), id);
    }
    EXPECT_TRUE(log.mentions("Message own has become visible, no new message created"));
}

// ---- Expired ----

TEST_F(ChatExpiry, AnExpiredMessageIsOverwrittenWithItsAttachmentsButAnOwnOneKeepsItsContent) {
    windowMessage("theirs", ChatMessageStatusReceived, 0, past);
    windowMessage("mine", ChatMessageStatusDelivered, 0, past, true);
    const std::string theirFile = attach("theirs", "a-theirs");
    const std::string myFile = attach("mine", "a-mine");
    chat->checkExpiry(true);

    EXPECT_EQ(text("theirs", "content"), "OVERWRITTEN");
    // A received message ends at 2, overwritten. The user's own ends at 3, which records the
    // expiry but leaves the content for a later check to remove.
    EXPECT_EQ(column("theirs", "visible_duration_locked"), 2);
    EXPECT_FALSE(exists(theirFile));
    // Nothing names the expired attachment any more: no row holds its file name or path.
    EXPECT_EQ(attachmentStatus("a-theirs"), -1);
    EXPECT_EQ(linkedMessage("a-theirs"), "");
    const std::string name = "a-theirs.txt";
    EXPECT_TRUE(sql("SELECT id FROM attachments WHERE filename = ? OR filepath = ?;", {name, theirFile}).empty());
    EXPECT_EQ(text("mine", "content"), "text");
    EXPECT_EQ(column("mine", "visible_duration_locked"), 3);
    EXPECT_TRUE(exists(myFile));
    // The room's attachment list no longer offers the expired one.
    const auto listed = AttachmentLoader(db, engine).getRoomAttachments("r1", true, false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->getAttachmentId(), "a-mine");
    // The kept message is announced as expired too, so there is one update for each of the two
    // messages.
    ASSERT_EQ(updates().size(), 2u);
    for (const auto& update : updates()) {
        EXPECT_EQ(update->getKind(), kExpired);
    }

    // Once sent messages expire too, the next forced check overwrites the kept one.
    features = {FeatureAlsoExpireSentMessages};
    // Moves the own message from 3 to 2 and adds a third update. The received one is already at 2
    // and is not reported again.
    chat->checkExpiry(true);
    EXPECT_EQ(text("mine", "content"), "OVERWRITTEN");
    EXPECT_EQ(column("mine", "visible_duration_locked"), 2);
    EXPECT_FALSE(exists(myFile));
    EXPECT_EQ(attachmentStatus("a-mine"), -1);
    EXPECT_EQ(updates().size(), 3u);
}

// Both limits lie in the past and sent messages may expire, so neither the window nor the
// ownership of the draft protects these rows; only their status does.
TEST_F(ChatExpiry, DraftsAndDeletedMessagesAreNeverTouched) {
    features = {FeatureAlsoExpireSentMessages};
    windowMessage("draft", ChatMessageStatusDraft, past, past, true);
    windowMessage("deleted", ChatMessageStatusDeleted, past, past);
    const std::size_t before = messageCount();
    chat->setExpiryTimes();
    chat->checkExpiry(true);
    for (const char* id : {"draft", "deleted"}) {
        EXPECT_EQ(text(id, "content"), "text") << id;
        EXPECT_EQ(column(id, "visible_duration_locked"), 0) << id;
        EXPECT_EQ(column(id, "type"), 0) << id;
    }
    EXPECT_EQ(messageCount(), before);
    EXPECT_TRUE(updates().empty());
}

// ---- When the checks run ----

TEST_F(ChatExpiry, AnUnforcedCheckRunsOnlyOnceTheNextTimeLiesStrictlyInThePast) {
    windowMessage("m", ChatMessageStatusReceived, 0, past);
    windowMessage("later", ChatMessageStatusReceived, 0, future);
    chat->checkExpiry(false);
    EXPECT_TRUE(updates().empty()) << "no next time known yet";

    chat->setExpiryTimes();
    // The first 19 characters of the ISO text run up to the seconds, so the log shows no fraction
    // there; the exact milliseconds follow in brackets.
    EXPECT_TRUE(log.mentions("Next expiring message is at " + formatIsoTime(past).substr(0, 19) + "Z (" +
                             std::to_string(past) + ")"));
    chat->setWallClock([this] { return past; });
    chat->checkExpiry(false);
    EXPECT_TRUE(updates().empty()) << "due at this very millisecond is not past";
    // One millisecond past the due time is enough to let the check run. The message an hour ahead
    // is stored alongside but stays untouched, because the database still sees its limit in the
    // future.
    chat->setWallClock([this] { return past + 1; });
    chat->checkExpiry(false);
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(text("m", "content"), "OVERWRITTEN");
    EXPECT_EQ(text("later", "content"), "text");

    // The next time is now the later one, still ahead: nothing more is read.
    chat->setWallClock([this] { return realNow; });
    chat->checkExpiry(false);
    EXPECT_EQ(updates().size(), 1u);
    const std::size_t logged = log.countMentions("Next expiring message is at");
    chat->setExpiryTimes();
    EXPECT_EQ(log.countMentions("Next expiring message is at"), logged) << "logged only on a change";
}

// The poll itself does not look for new windows; it relies on the next time known to the handler.
// Storing the second message makes the handler determine that time again, and it then finds the
// limit written for the first one.
TEST_F(ChatExpiry, ThePollChecksEvenWhenNothingElseIsDueAndStoringAMessageSetsTheTimes) {
    chat->onMessageReceived("r1", "ann@example.org", "soon gone", 5000, {}, nullptr, "g-1", "", true, 1);
    const std::string id = getFirstRowText(db->getMessageByGlobalId("g-1"), "messageid");
    setColumn(id, "visible_not_after", past);
    // Receiving set the next times before the window was written: nothing is known yet.
    chat->poll();
    EXPECT_TRUE(updates().empty());
    chat->onMessageReceived("r1", "ann@example.org", "another", 5000, {}, nullptr, "g-2", "", true, 1);
    chat->poll();
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(updates()[0]->getMessage()->getMessageId(), id);
}

} // namespace
} // namespace vantorel::test
