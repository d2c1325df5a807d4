// Message queries: storing, edit history, read marks, unread count, per-recipient delivery and
// read rows, visibility and expiry selections, resends and deletion with everything that
// depends on a message.

#include "ExceptionText.h"
#include "QueryFixture.h"
#include "ReferenceUnreadCount.h"
#include "communication-sdk/ChatMessageStatus.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Stored message kinds the counts tell apart.
constexpr int normal = 0;
// This kind and the two below are left out of the unread count, even in a room whose other
// messages count.
constexpr int participantInfo = 4;
constexpr int reaction = 6;
// Still listed among a message's reactions, next to those that were not withdrawn.
constexpr int withdrawnReaction = 8;

using MessageQueries = QueryTest;

TEST_F(MessageQueries, OwnMessageIsStampedSentAndReadAtOneInstantInMilliseconds) {
    // The clock is read on both sides of the call, so the stamp can be checked against a range
    // without knowing its exact value.
    const std::int64_t before = nowMs();
    db->insertMessage("m1", "r1", "me@example.org", "hello", ChatMessageStatusSent, normal, 2);
    const std::int64_t after = nowMs();

    const DatabaseResult rows = db->getMessage("m1");
    ASSERT_EQ(rows.size(), 1u);
    const DatabaseResultRow& row = rows[0];
    // Fixes the names and their order as the query returns them; the list holds "read" twice.
    EXPECT_THAT(columnNames(row),
                ElementsAre("messageid", "roomid", "userid", "content", "status", "messagetype", "sent",
                            "read", "visible_duration", "visible_duration_locked", "visible_not_after",
                            "visible_not_before", "read", "globalid", "replyid", "forwardfrom",
                            "messageformat", "edited"));
    EXPECT_EQ(row.getText("messageid"), "m1");
    EXPECT_EQ(row.getText("content"), "hello");
    EXPECT_EQ(row.getInt("status"), ChatMessageStatusSent);
    EXPECT_EQ(row.getInt("messageformat"), 2);
    EXPECT_GE(row.getInt("sent"), before);
    EXPECT_LE(row.getInt("sent"), after);
    // An own message is stored as already read, with the very same stamp, so it does not add to
    // the unread count.
    EXPECT_EQ(row.getInt("read"), row.getInt("sent"));
    // An unknown id gives no row at all, not a row of NULLs.
    EXPECT_TRUE(db->getMessage("missing").empty());
}

TEST_F(MessageQueries, ReplacingAMessageResetsEveryColumnTheStatementDoesNotName) {
    db->insertMessage("m1", "r1", "me@example.org", "old", ChatMessageStatusSent, normal, 1);
    // Each optional column gets a value other than its default first; a column left alone here
    // could not show that it was reset.
    db->setMessageGlobalId("g1", "m1");
    db->setMessageReplyId("other", "m1");
    db->setMessageEdited("m1");
    db->registerSendFailure("m1");
    db->setMessageVisibleDuration(30, "m1");
    db->setMessageVisibleDurationLocked(1, "m1");
    db->setMessageVisibleNotAfter(nowMs() + 60'000, "m1");
    db->setMessageVisibleNotBefore(nowMs() - 60'000, "m1");

    // The send time needs more than 32 bits, so a value narrowed on its way to the table would be
    // noticed below.
    db->insertOrReplaceMessage("m1", "r1", "peer@example.org", "new", ChatMessageStatusReceived, normal,
                               5'000'000'000'123, 2);

    const DatabaseResult rows = db->getMessage("m1");
    ASSERT_EQ(rows.size(), 1u);
    const DatabaseResultRow& row = rows[0];
    EXPECT_EQ(row.getText("content"), "new");
    EXPECT_EQ(row.getText("userid"), "peer@example.org");
    EXPECT_EQ(row.getInt("sent"), 5'000'000'000'123);
    EXPECT_TRUE(row.isNull("read"));
    EXPECT_TRUE(row.isNull("globalid"));
    EXPECT_TRUE(row.isNull("replyid"));
    EXPECT_EQ(row.getInt("edited"), 0);
    EXPECT_EQ(row.getInt("visible_duration"), 0);
    EXPECT_EQ(row.getInt("visible_duration_locked"), 0);
    EXPECT_EQ(row.getInt("visible_not_after"), 0);
    EXPECT_EQ(row.getInt("visible_not_before"), 0);
    EXPECT_EQ(row.getInt("messageformat"), 2);
    // These two columns are not part of what getMessage returns, so they are checked in the table.
    // The send failure registered above had set both.
    EXPECT_EQ(rowCount("messages", "retries = 0 AND last_failure_time = 0"), 1);
}

TEST_F(MessageQueries, AnExistingMessageIdIsRefusedAndTheStoredRowKept) {
    db->insertMessage("m1", "r1", "me@example.org", "first", ChatMessageStatusSent, normal, 1);
    message("m2", "r1");

    EXPECT_EQ(exceptionText([&] {
                  // A plain insert reports the duplicate id by throwing, where
                  // insertOrReplaceMessage would overwrite the row.
                  db->insertMessage("m1", "r1", "me@example.org", "second", ChatMessageStatusSent, normal, 1);
              }),
              "Error finalizing SQL.");
    // The first argument is the new id, the second the source. The source m2 exists, so the
    // refusal comes from the taken id m1.
    EXPECT_EQ(exceptionText([&] { db->insertVisibleCopyOfMessage("m1", "m2"); }), "Error finalizing SQL.");
    EXPECT_EQ(getFirstRowText(db->getMessage("m1"), "content"), "first");
}

TEST_F(MessageQueries, VisibleCopyIsANormalUnreadMessageSentAtTheTimeItBecameVisible) {
    const std::int64_t visibleFrom = 5'000'000'000'000;
    // Type 7, send time 1000 and the read mark set below all differ from what the copy must have,
    // so none of the three can pass by being copied.
    db->insertOrReplaceMessage("orig", "r1", "peer@example.org", "secret", ChatMessageStatusReceived, 7, 1000,
                               2);
    db->setMessageGlobalId("g1", "orig");
    db->setMessageReplyId("earlier", "orig");
    db->setMessageVisibleDuration(60, "orig");
    db->setMessageVisibleDurationLocked(1, "orig");
    db->setMessageVisibleNotAfter(visibleFrom + 60'000, "orig");
    db->setMessageVisibleNotBefore(visibleFrom, "orig");
    db->markMessageRead("orig");

    // The original is left as it was; the copy stands beside it under its own id.
    db->insertVisibleCopyOfMessage("copy", "orig");

    const DatabaseResultRow original = db->getMessage("orig").at(0);
    const DatabaseResultRow copy = db->getMessage("copy").at(0);
    // The three columns that are not copied: the type goes from 7 to 0, the send time from 1000 to
    // the start of visibility, and the read time to NULL, so that the copy counts as unread.
    EXPECT_EQ(copy.getInt("messagetype"), normal);
    EXPECT_EQ(copy.getInt("sent"), visibleFrom);
    EXPECT_TRUE(copy.isNull("read"));
    EXPECT_EQ(original.getInt("messagetype"), 7);
    EXPECT_EQ(original.getInt("sent"), 1000);
    for (const char* column : {"roomid", "userid", "content", "globalid", "replyid"}) {
        EXPECT_EQ(copy.getText(column), original.getText(column)) << column;
    }
    // The lock of 1 is copied too. A message with that lock is not picked by
    // getMessagesBecomingVisible, so the copy does not give rise to another copy.
    for (const char* column : {"status", "visible_duration", "visible_duration_locked", "visible_not_after",
                               "visible_not_before", "messageformat", "edited"}) {
        EXPECT_EQ(copy.getInt(column), original.getInt(column)) << column;
    }
}

TEST_F(MessageQueries, EditHistoryNumbersVersionsPerMessageAndStampsThemWithTheLastEdit) {
    message("m1", "r1", normal, ChatMessageStatusReceived, 1000);
    message("m2", "r1", normal, ChatMessageStatusReceived, 2000);

    // Archiving saves the content as it stands, so it has to come before the new text is set; the
    // other way round the first text would be lost.
    db->archiveMessageContent("m1");
    db->setMessageContent("second", "m1");
    const std::int64_t before = nowMs();
    db->setMessageEdited("m1");
    const std::int64_t after = nowMs();
    // Saves "second" as version 2. The edit was marked before this call, so the version carries
    // the time of that edit.
    db->archiveMessageContent("m1");
    db->archiveMessageContent("m2");

    const DatabaseResult versions = db->getEditedMessageContents("m1");
    EXPECT_THAT(texts(versions, "content"), ElementsAre("text of m1", "second"));
    ASSERT_EQ(versions.size(), 2u);
    // The first version had not been edited when it was archived, so it is stamped with the
    // message's send time, 1000.
    EXPECT_EQ(versions[0].getInt("timestamp"), 1000);
    EXPECT_GE(versions[1].getInt("timestamp"), before);
    EXPECT_LE(versions[1].getInt("timestamp"), after);
    EXPECT_THAT(
        ints(sql("SELECT ver FROM edited_message_content WHERE messageid = 'm1' ORDER BY ver;"), "ver"),
        ElementsAre(1, 2));
    // Numbering starts again at 1 for each message, although m1 already has two versions in the
    // same table.
    EXPECT_THAT(ints(sql("SELECT ver FROM edited_message_content WHERE messageid = 'm2';"), "ver"),
                ElementsAre(1));
}

TEST_F(MessageQueries, ArchivingAnUnknownMessageChangesNothing) {
    message("m1", "r1", normal, ChatMessageStatusReceived, 1000);

    // No message means nothing to copy: the call neither throws nor leaves an empty version
    // behind.
    EXPECT_NO_THROW(db->archiveMessageContent("unknown"));

    EXPECT_TRUE(sql("SELECT * FROM edited_message_content;").empty());
}

TEST_F(MessageQueries, ReadMarksKeepTheFirstReadingTime) {
    message("a", "r1");
    message("b", "r1");
    message("c", "r1");
    message("d", "r1");
    message("other", "r2");

    const std::int64_t before = nowMs();
    db->markMessageRead("a");
    const std::int64_t after = nowMs();
    const std::int64_t readAt = getFirstRowInt(db->getMessage("a"), "read");
    EXPECT_GE(readAt, before);
    EXPECT_LE(readAt, after);

    // A value no clock reading would give. Without it, two marks set within the same millisecond
    // would look alike and an overwritten time could go unnoticed.
    sql("UPDATE messages SET read = 5 WHERE id = 'a';");
    db->markMessageRead("a");
    EXPECT_EQ(getFirstRowInt(db->getMessage("a"), "read"), 5);

    // The message is found by its global id here; c, which has none, must stay unread.
    db->setMessageGlobalId("gb", "b");
    db->markMessageReadByGlobalId("gb");
    EXPECT_FALSE(isFirstRowNull(db->getMessage("b"), "read"));
    EXPECT_TRUE(isFirstRowNull(db->getMessage("c"), "read"));

    db->markRoomRead("r1");
    EXPECT_EQ(getFirstRowInt(db->getMessage("a"), "read"), 5);
    // One call marks the whole room with a single time, so c and d are equal, while a keeps its 5
    // and the message in r2 is not touched.
    EXPECT_EQ(getFirstRowInt(db->getMessage("c"), "read"), getFirstRowInt(db->getMessage("d"), "read"));
    EXPECT_FALSE(isFirstRowNull(db->getMessage("c"), "read"));
    EXPECT_TRUE(isFirstRowNull(db->getMessage("other"), "read"));
}

TEST_F(MessageQueries, UnreadCountTakesListedKindsInRoomsWithANormalMessage) {
    struct Stored {
        const char* roomId;
        int type;
        bool read;
        std::int64_t sent;
        bool counted;
    };
    // Six rows of "active" count, and one of "readNormal", so the total is 7. Types 4, 6, 8, 9 and
    // 10 are not counted even when unread.
    const std::vector<Stored> stored{
        // A room with a normal message: every listed kind counts while unread.
        {"active", normal, false, 1000, true},
        {"active", 1, false, 1100, true},
        {"active", 2, false, 1200, true},
        {"active", 3, false, 1300, true},
        {"active", 5, false, 1400, true},
        {"active", 7, false, 1500, true},
        {"active", participantInfo, false, 1600, false},
        {"active", reaction, false, 1700, false},
        {"active", withdrawnReaction, false, 1800, false},
        {"active", 9, false, 1900, false},
        {"active", 10, false, 2000, false},
        {"active", normal, true, 2100, false},
        // The room's normal message may itself be read.
        {"readNormal", normal, true, 1000, false},
        {"readNormal", 5, false, 1100, true},
        // No normal message at all.
        {"noNormal", 1, false, 1000, false},
        {"noNormal", 2, false, 1000, false},
        // The latest normal message was never sent.
        {"zeroSent", normal, false, 0, false},
        // No rooms row.
        {"ghost", normal, false, 1000, false},
    };
    // "ghost" is left out on purpose: its message exists, but the room has no row of its own.
    for (const char* roomId : {"active", "readNormal", "noNormal", "zeroSent"}) {
        room(roomId);
    }
    // Members and teams do not narrow the rooms.
    db->addUserToRoom("peer@example.org", "active", 1);
    db->addTeamToRoom("team1", "active");

    int expected = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::string id = "m" + std::to_string(i);
        message(id, stored[i].roomId, stored[i].type, ChatMessageStatusReceived, stored[i].sent);
        if (stored[i].read) {
            db->markMessageRead(id);
        }
        // The sum comes from the table itself, so a new case needs only its own flag.
        expected += stored[i].counted ? 1 : 0;
    }

    EXPECT_EQ(db->getNofUnreadMessages(), expected);
    db->markRoomRead("active");
    // Only the unread type 5 message of "readNormal" is left once "active" is read.
    EXPECT_EQ(db->getNofUnreadMessages(), 1);
}

// Varied rooms (send times negative, 0 or positive, in any order; kinds counted and not;
// read and unread; rooms without a rooms row) give the same count as the grouping form.
TEST_F(MessageQueries, UnreadCountMatchesTheGroupingFormOnVariedData) {
    // Zero and the negative times matter because a room counts by the send time of its latest
    // normal message, and the table above has a room at exactly 0 that does not count.
    const std::vector<std::int64_t> sentTimes{0, -5, -1, 1, 1000};
    const std::vector<int> kinds{normal, 1, participantInfo, reaction, 9, 10};
    // A fixed seed gives the same data on every run, so a failing round can be repeated.
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t bound) {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on. The
        // shift drops the lowest bits, since these repeat after few steps when the modulus is a
        // power of two.
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Rounds reuse ids such as room-0-0, so the tables have to be emptied before each one.
        db->executeScript("DELETE FROM messages; DELETE FROM rooms;", false);
        for (int r = 0; r < 8; ++r) {
            const std::string roomId = "room-" + std::to_string(r);
            // About one room in four gets messages but no rooms row, like "ghost" in the test
            // above.
            if (next(4) != 0) {
                room(roomId);
            }
            // Between 0 and 5 messages, so that rooms without messages occur as well.
            const std::uint32_t count = next(6);
            for (std::uint32_t m = 0; m < count; ++m) {
                const std::int64_t sent = sentTimes[next(sentTimes.size())];
                // The values stand in a braced list, which is evaluated from left to right, so the
                // draws for type and read state come in the same order with every compiler. A NULL
                // read time means unread; 7 stands for any time at all.
                db->executeQuery(
                    "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read) VALUES (?, ?, "
                    "'peer@example.org', 'x', 3, ?, ?, ?);",
                    {DatabaseValue(roomId + "-" + std::to_string(m)), DatabaseValue(roomId),
                     DatabaseValue(kinds[next(kinds.size())]), DatabaseValue(sent),
                     next(2) == 0 ? DatabaseValue() : DatabaseValue(std::int64_t{7})},
                    false);
            }
        }
        // The same rows are counted by a second, differently built query. This catches a
        // disagreement without the test having to work out the number itself.
        const std::int64_t expected = getFirstRowInt(db->executeQuery(kUnreadCountByGrouping, {}, false), "unread");
        EXPECT_EQ(db->getNofUnreadMessages(), expected);
    }
}

TEST_F(MessageQueries, DeliveryAndReadUpsertsFillOnlyTheirOwnTime) {
    const std::int64_t t = 1'700'000'000'000;
    // The read report comes before the delivery report and for a message that has no row in
    // messages. The row is created all the same, with the delivery time left NULL.
    db->setMessageReadBy("g1", "u1@example.org", t + 2000);
    DatabaseResult rows = db->getMessageStatus("g1", "u1@example.org");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isNull("delivered"));
    EXPECT_EQ(rows[0].getInt("read"), t + 2000);

    db->setMessageDeliveredTo("g1", "u1@example.org", t + 1500);
    // A later delivery report replaces the earlier time, unlike the read mark of a message, which
    // keeps the first. The read time in the same row must survive both reports.
    db->setMessageDeliveredTo("g1", "u1@example.org", t + 1600);
    rows = db->getMessageStatus("g1", "u1@example.org");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].getInt("delivered"), t + 1600);
    EXPECT_EQ(rows[0].getInt("read"), t + 2000);

    // A row belongs to the pair of global id and user: sharing only one of the two with an
    // existing row makes a new one.
    db->setMessageDeliveredTo("g1", "u2@example.org", t + 1700);
    db->setMessageReadBy("g2", "u1@example.org", t + 3000);
    rows = db->getMessageStatus("g1", "u2@example.org");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].getInt("delivered"), t + 1700);
    EXPECT_TRUE(rows[0].isNull("read"));

    EXPECT_THAT(texts(db->getMessageStatuses("g1"), "userid"),
                UnorderedElementsAre("u1@example.org", "u2@example.org"));
    EXPECT_TRUE(db->getMessageStatus("g3", "u1@example.org").empty());
    // The pairs are g1 with u1, g1 with u2 and g2 with u1; the repeated reports added no rows.
    EXPECT_EQ(rowCount("messages_status"), 3);
}

TEST_F(MessageQueries, VisibilityAndExpiryPassesSelectAgainstSqlitesClock) {
    const std::int64_t now = nowMs();
    // One hour ahead in milliseconds. The past times lie at least 90 seconds back, so a small gap
    // between this clock reading and the one the queries take cannot change the result.
    const std::int64_t future = now + 3'600'000;
    struct Window {
        const char* id;
        std::int64_t notBefore;
        std::int64_t notAfter;
        // As the table below shows, 0 is selected by both passes, 1 still expires but no longer
        // becomes visible, 2 does not expire, and 3 expires only in the pass that includes kept
        // messages. A window time of 0 means no limit on that side.
        int lock;
        int status;
        bool becomesVisible;
        bool expires;
        bool expiresWhenKeptOnesDo;
    };
    // Those left out carry the earliest times, so that the "next" times show they are skipped.
    const std::vector<Window> windows{
        {"due", now - 100'000, 0, 0, ChatMessageStatusReceived, true, false, false},
        {"hidden", future, 0, 0, ChatMessageStatusReceived, false, false, false},
        {"handled", now - 400'000, 0, 1, ChatMessageStatusReceived, false, false, false},
        {"draftHidden", now - 300'000, 0, 0, ChatMessageStatusDraft, false, false, false},
        {"deletedHidden", now - 200'000, 0, 0, ChatMessageStatusDeleted, false, false, false},
        {"open", 0, now - 100'000, 0, ChatMessageStatusReceived, false, true, true},
        {"shown", 0, now - 90'000, 1, ChatMessageStatusReceived, false, true, true},
        {"overwritten", 0, now - 400'000, 2, ChatMessageStatusReceived, false, false, false},
        {"kept", 0, now - 500'000, 3, ChatMessageStatusSent, false, false, true},
        {"draftExpired", 0, now - 300'000, 0, ChatMessageStatusDraft, false, false, false},
        {"deletedExpired", 0, now - 200'000, 0, ChatMessageStatusDeleted, false, false, false},
        {"running", 0, future, 0, ChatMessageStatusReceived, false, false, false},
        {"noWindow", 0, 0, 0, ChatMessageStatusReceived, false, false, false},
    };
    std::vector<std::string> becomesVisible, expires, expiresWhenKeptOnesDo;
    // Each row's flags fill the expected lists, so the three queries are checked against the table
    // and not against lists kept by hand.
    for (const Window& window : windows) {
        message(window.id, "r1", normal, window.status);
        db->setMessageVisibleNotBefore(window.notBefore, window.id);
        db->setMessageVisibleNotAfter(window.notAfter, window.id);
        db->setMessageVisibleDurationLocked(window.lock, window.id);
        if (window.becomesVisible) {
            becomesVisible.push_back(window.id);
        }
        if (window.expires) {
            expires.push_back(window.id);
        }
        if (window.expiresWhenKeptOnesDo) {
            expiresWhenKeptOnesDo.push_back(window.id);
        }
    }

    EXPECT_THAT(texts(db->getMessagesBecomingVisible(), "messageid"),
                ::testing::UnorderedElementsAreArray(becomesVisible));
    EXPECT_THAT(texts(db->getExpiredMessages(), "messageid"), ::testing::UnorderedElementsAreArray(expires));
    EXPECT_THAT(texts(db->getExpiredMessagesIncludingKept(), "messageid"),
                ::testing::UnorderedElementsAreArray(expiresWhenKeptOnesDo));
    // "due" is the only candidate. The earlier times of "handled", "draftHidden" and
    // "deletedHidden", from 400 down to 200 seconds ago, must not win.
    EXPECT_EQ(getFirstRowInt(db->getNextVisibleTime(), "next_visible"), now - 100'000);
    // The earlier of "open" at 100 seconds ago and "shown" at 90 seconds ago; "kept" and
    // "overwritten" are older but do not count here.
    EXPECT_EQ(getFirstRowInt(db->getNextExpiry(), "next_expiry"), now - 100'000);
    // Now "kept" at 500 seconds ago takes part and is the earliest, while "overwritten" is still
    // skipped.
    EXPECT_EQ(getFirstRowInt(db->getNextExpiryIncludingKept(), "next_expiry"), now - 500'000);
    EXPECT_EQ(getFirstRowInt(db->getExpiredMessages(), "status"), ChatMessageStatusReceived);
}

TEST_F(MessageQueries, NextTimesAreOneNullRowWhenNothingWaits) {
    message("plain", "r1");
    // Each query answers with one row even when nothing qualifies, so a caller has to test the
    // column for NULL; testing the result for emptiness would not tell.
    const std::vector<std::pair<const char*, std::function<DatabaseResult()>>> queries{
        {"next_visible", [&] { return db->getNextVisibleTime(); }},
        {"next_expiry", [&] { return db->getNextExpiry(); }},
        {"next_expiry", [&] { return db->getNextExpiryIncludingKept(); }},
    };
    for (const auto& [column, query] : queries) {
        const DatabaseResult rows = query();
        ASSERT_EQ(rows.size(), 1u) << column;
        EXPECT_TRUE(rows[0].isNull(column)) << column;
    }
}

TEST_F(MessageQueries, ResendPassTakesFailedMessagesBelowTheRetryLimit) {
    message("twice", "r1", normal, ChatMessageStatusPending);
    message("once", "r1", normal, ChatMessageStatusPending);
    // Pending but without a failure: the resend pass must not take it.
    message("never", "r1", normal, ChatMessageStatusPending);
    const std::int64_t before = nowMs();
    db->registerSendFailure("twice");
    db->registerSendFailure("twice");
    db->registerSendFailure("once");
    const std::int64_t after = nowMs();

    const DatabaseResult limit3 = db->getMessagesForResend(3);
    // The retry counts are 2 and 1, both below 3.
    EXPECT_THAT(texts(limit3, "id"), UnorderedElementsAre("twice", "once"));
    for (const auto& row : limit3) {
        EXPECT_GE(row.getInt("last_failure_time"), before);
        EXPECT_LE(row.getInt("last_failure_time"), after);
    }
    // The limit is exclusive: two failures are no longer below 2, so only "once" is left.
    EXPECT_THAT(texts(db->getMessagesForResend(2), "id"), ElementsAre("once"));

    db->clearMessageFailureTime("once");
    EXPECT_THAT(texts(db->getMessagesForResend(3), "id"), ElementsAre("twice"));
    // Clearing the time takes the message out of the resend pass but keeps its count, so a later
    // failure goes on from 1 and not from 0.
    EXPECT_EQ(rowCount("messages", "id = 'once' AND retries = 1 AND last_failure_time = 0"), 1);
}

TEST_F(MessageQueries, GlobalIdsFindMessagesAndRememberReceivedOnes) {
    EXPECT_FALSE(db->isMessageReceived("g1"));
    db->addReceivedGlobalId("g1");
    // Remembering an id a second time is no error.
    db->addReceivedGlobalId("g1");
    EXPECT_TRUE(db->isMessageReceived("g1"));
    EXPECT_FALSE(db->isMessageReceived("g2"));

    // The id was known as received before a message carried it, so the received ids are kept apart
    // from the messages.
    message("m1", "r1", 5);
    db->setMessageGlobalId("g1", "m1");
    const DatabaseResult rows = db->getMessageByGlobalId("g1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].getText("messageid"), "m1");
    EXPECT_EQ(rows[0].getInt("type"), 5);
    EXPECT_EQ(getFirstRowText(db->getRoomIdByGlobalId("g1"), "roomid"), "r1");

    db->clearMessageGlobalId("m1");
    // The message itself stays; only the way to it by global id is gone, and the column is NULL.
    EXPECT_TRUE(db->getMessageByGlobalId("g1").empty());
    EXPECT_TRUE(isFirstRowNull(db->getMessage("m1"), "globalid"));
}

TEST_F(MessageQueries, ListsByStatusTypeAndSendTimeAreOldestFirst) {
    room("r1");
    // Stored out of order, so the expected order can come only from the send times. Only r1 has a
    // rooms row, which matters for the query by type.
    message("late", "r1", normal, ChatMessageStatusPending, 3000);
    message("early", "r1", 1, ChatMessageStatusPending, 1000);
    message("elsewhere", "r2", normal, ChatMessageStatusPending, 2000);
    message("sent", "r1", normal, ChatMessageStatusSent, 500);

    const DatabaseResult pending = db->getMessagesByStatus(ChatMessageStatusPending);
    // All rooms together: 1000, 2000 and 3000. The query by room below drops "elsewhere", which
    // lies in r2.
    EXPECT_THAT(texts(pending, "id"), ElementsAre("early", "elsewhere", "late"));
    EXPECT_THAT(ints(pending, "messagetype"), ElementsAre(1, 0, 0));
    EXPECT_THAT(texts(db->getRoomMessagesByStatus(ChatMessageStatusPending, "r1"), "id"),
                ElementsAre("early", "late"));

    const DatabaseResult normals = db->getRoomMessagesByType(normal, "r1");
    // The status plays no part: "sent" at 500 comes before the pending "late" at 3000. "early" is
    // missing because its type is 1.
    EXPECT_THAT(texts(normals, "id"), ElementsAre("sent", "late"));
    EXPECT_THAT(texts(normals, "content"), ElementsAre("text of sent", "text of late"));
    EXPECT_THAT(ints(normals, "status"), ElementsAre(ChatMessageStatusSent, ChatMessageStatusPending));
    // The statement reaches the messages through the room's row.
    EXPECT_TRUE(db->getRoomMessagesByType(normal, "r2").empty());

    // The lower bound is inclusive: a start of 1000 takes the message sent at 1000 and drops the
    // one at 500, while 3001 leaves nothing.
    EXPECT_THAT(ints(db->getSentTimesSince("r1", 1000), "sent"), ElementsAre(1000, 3000));
    EXPECT_THAT(ints(db->getSentTimesSince("r1", 3001), "sent"), ElementsAre());
}

TEST_F(MessageQueries, EmojiReactionsOfAMessageInSendingOrder) {
    message("target", "r1");
    // "answer" replies to the same message but is no reaction. "elsewhere" is a reaction to
    // another message with the earliest time of all, so it would come first if the target were
    // ignored.
    const struct {
        const char* id;
        int type;
        std::int64_t sent;
        const char* replyTo;
    } others[] = {
        {"second", reaction, 20, "target"},          {"withdrawn", withdrawnReaction, 30, "target"},
        {"first", reaction, 10, "target"},           {"answer", normal, 15, "target"},
        {"elsewhere", reaction, 5, "somethingElse"},
    };
    for (const auto& other : others) {
        message(other.id, "r1", other.type, ChatMessageStatusReceived, other.sent,
                std::string("u-") + other.id);
        db->setMessageReplyId(other.replyTo, other.id);
    }

    const DatabaseResult reactions = db->getEmojiReactions("target");
    // Ordered by send times 10, 20 and 30, although "second" was stored first. Withdrawn reactions
    // are returned too, so a caller has to look at the type.
    EXPECT_THAT(texts(reactions, "userid"), ElementsAre("u-first", "u-second", "u-withdrawn"));
    EXPECT_THAT(ints(reactions, "type"), ElementsAre(reaction, reaction, withdrawnReaction));
    EXPECT_THAT(texts(reactions, "content"),
                ElementsAre("text of first", "text of second", "text of withdrawn"));
}

TEST_F(MessageQueries, SettersWriteTheirColumnOfTheirMessageOnly) {
    // Each entry holds a column, the call that writes it and the stored value as text. The times
    // are larger than 32 bits, so a narrowed value would show.
    const std::vector<ColumnSetter> setters{
        {"content", [&](const std::string& id) { db->setMessageContent("OVERWRITTEN", id); }, "OVERWRITTEN"},
        {"globalid", [&](const std::string& id) { db->setMessageGlobalId("g-9", id); }, "g-9"},
        {"replyid", [&](const std::string& id) { db->setMessageReplyId("m-0", id); }, "m-0"},
        {"sent", [&](const std::string& id) { db->setMessageSent(5'000'000'000'001, id); }, "5000000000001"},
        {"status", [&](const std::string& id) { db->setMessageStatus(ChatMessageStatusDeleted, id); }, "9"},
        {"type", [&](const std::string& id) { db->setMessageType(3, id); }, "3"},
        {"visible_duration", [&](const std::string& id) { db->setMessageVisibleDuration(45, id); }, "45"},
        {"visible_duration_locked",
         [&](const std::string& id) { db->setMessageVisibleDurationLocked(2, id); }, "2"},
        {"visible_not_after",
         [&](const std::string& id) { db->setMessageVisibleNotAfter(6'000'000'000'002, id); },
         "6000000000002"},
        {"visible_not_before",
         [&](const std::string& id) { db->setMessageVisibleNotBefore(7'000'000'000'003, id); },
         "7000000000003"},
    };
    // Two rows, so that a setter that reached more than the message it was given would be seen on
    // the second one.
    message("target", "r1");
    message("bystander", "r1");
    expectSettersWriteOnlyTheirRow("messages", setters);
}

// A message with two attachments, an earlier version and two recipients' rows.
class MessageDeletion : public QueryTest {
protected:
    void fullMessage(const std::string& id) {
        message(id, "r1");
        db->setMessageGlobalId("g-" + id, id);
        // The attachment ids are built from the message id, so that rowsOf can still find these
        // rows after their links are gone.
        for (const std::string attachment : {"a1-", "a2-"}) {
            db->insertAttachment(attachment + id, 4, 1, "/f/" + id, "name", "t", attachment + id);
            db->linkAttachmentToMessage(id, attachment + id);
        }
        db->archiveMessageContent(id);
        // Recipient rows hang on the global id and not on the message id, which is why the message
        // was given one above.
        db->setMessageDeliveredTo("g-" + id, "u1@example.org", 1);
        db->setMessageReadBy("g-" + id, "u2@example.org", 2);
    }
    // Rows that belong to the message, table by table.
    std::vector<std::int64_t> rowsOf(const std::string& id) {
        // The counts come in the order of this list. The attachments are looked up by id and not
        // through their links; otherwise an attachment left behind without a link would go
        // unnoticed.
        return rowCounts({{"messages", "id = ?"},
                          {"messages_attachments", "messageid = ?"},
                          {"attachments", "id IN ('a1-' || ?1, 'a2-' || ?1)"},
                          {"edited_message_content", "messageid = ?"},
                          {"messages_status", "globalid = 'g-' || ?"}},
                         id);
    }
};

TEST_F(MessageDeletion, TakesEverythingThatDependsOnTheMessageAndNothingElse) {
    fullMessage("bystander");
    // One message, two links, two attachments, one earlier version and two recipient rows.
    const std::vector<std::int64_t> whole{1, 2, 2, 1, 2};
    const std::vector<std::int64_t> gone{0, 0, 0, 0, 0};
    // Ids with a quote, with SQL text and with the LIKE wildcards % and _ must be taken as plain
    // values. Read as part of a statement or as a pattern, they could break the deletion or reach
    // the bystander's rows.
    for (const std::string id : {"plain-id", "o'brien", "x'); DELETE FROM messages; --", "50%_off"}) {
        SCOPED_TRACE(id);
        fullMessage(id);
        ASSERT_EQ(rowsOf(id), whole);
        db->deleteMessage(id);
        EXPECT_EQ(rowsOf(id), gone);
        EXPECT_EQ(rowsOf("bystander"), whole);
    }
    // Deleting an unknown id is no error and removes nothing.
    db->deleteMessage("no such message");
    EXPECT_EQ(rowsOf("bystander"), whole);
}

TEST_F(MessageDeletion, KeepsRecipientRowsWhileAnotherMessageCarriesTheGlobalId) {
    fullMessage("orig");
    // The copy takes over the global id, so two messages now share the same two recipient rows.
    db->insertVisibleCopyOfMessage("copy", "orig");
    db->deleteMessage("orig");
    EXPECT_EQ(rowCount("messages_status", "globalid = 'g-orig'"), 2);
    // With the last message that carries the global id, the recipient rows go too.
    db->deleteMessage("copy");
    EXPECT_EQ(rowCount("messages_status"), 0);
}

TEST_F(MessageDeletion, FailureHalfWayLeavesEverythingInPlace) {
    fullMessage("m1");
    // Makes the delete on messages fail, while the other tables can still be changed. ABORT undoes
    // only the failing statement, so rows deleted before it come back only if deleteMessage rolls
    // back its whole transaction. A TEMP trigger exists on this connection alone.
    sql("CREATE TEMP TRIGGER refuse BEFORE DELETE ON main.messages BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END;");
    EXPECT_EQ(exceptionText([&] { db->deleteMessage("m1"); }), "Error finalizing SQL.");
    EXPECT_EQ(rowsOf("m1"), (std::vector<std::int64_t>{1, 2, 2, 1, 2}));

    // The connection is not left inside the failed transaction.
    sql("DROP TRIGGER refuse;");
    // The same call now has to go through, which it could not if the failed attempt had left its
    // transaction open.
    db->deleteMessage("m1");
    EXPECT_EQ(rowsOf("m1"), (std::vector<std::int64_t>{0, 0, 0, 0, 0}));
}

TEST_F(MessageQueries, AttachmentLinksMoveAndParticipantInformationGoesPerRoom) {
    message("old", "r1");
    message("new", "r1");
    db->insertAttachment("a1", 4, 1, "/f", "n", "t", "ta");
    db->linkAttachmentToMessage("old", "a1");
    // The message that receives the attachments comes first, the one that loses them second.
    db->moveMessageAttachments("new", "old");
    EXPECT_THAT(texts(db->getMessageAttachments("new"), "attachmentid"), ElementsAre("a1"));
    EXPECT_TRUE(db->getMessageAttachments("old").empty());

    message("info1", "r1", participantInfo);
    message("info2", "r2", participantInfo);
    db->deleteParticipantInfoMessages("r1");
    // Only info2 in r2 is left of that type. The next check shows that "old" and "new" are still
    // in r1, so the deletion goes by room and type together.
    EXPECT_EQ(rowCount("messages", "type = 4"), 1);
    EXPECT_EQ(rowCount("messages", "roomid = 'r1'"), 2);
}

} // namespace
} // namespace vantorel::test
