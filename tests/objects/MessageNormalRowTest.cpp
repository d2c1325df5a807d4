// Normal messages loaded from rows of a real keyed main database: sender, undecryptable and
// deleted rows, attachments, the reply chain, reactions, the edit history and mentions.

#include "MockEngine.h"
#include "MockFactory.h"
#include "PeopleDatabase.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/MessageFormat.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Time.h"
#include "misc/timetext.h"
#include "objects/MessageMetadata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::IsEmpty;
using ::testing::NiceMock;
using ::testing::Return;

// Writes message rows, reply links, attachments and reactions to a database, builds MessageNormal
// objects from them and compares the objects with what was stored. The helpers message, reaction
// and set change rows, and load then takes a snapshot, so a row has to be complete before load is
// called. The mocked engine resolves users to participants and answers questions about
// capabilities and features; some tests leave it out to see what survives without it. The derived
// fixture further down adds the opposite direction, where a call on the object or on received
// settings writes back to the row.
class MessageNormalRowTest : public PeopleDatabase {
protected:
    MessageNormalRowTest() {
        person("alice", "Alice", "Able");
        person("bob", "Bob", "Baker");
        person("me", "My", "Self");
        ownUser("me@example.org");
        // The type and the two empty strings are fixed in the matcher. A call with other arguments
        // would get gmock's default, an empty pointer, and the message would have no sender.
        ON_CALL(*engine, getParticipantFromUserIdCreate(_, TavimoUser, "", ""))
            .WillByDefault(Invoke([this](const std::string& userId, ParticipantType, const std::string&,
                                         const std::string&) { return participant(userId); }));
        ON_CALL(*engine, getParticipantFromUserId(_)).WillByDefault(Invoke([this](const std::string& userId) {
            return participant(userId);
        }));
        ON_CALL(*engine, getOwnParticipant()).WillByDefault(Invoke([this] {
            return participant("me@example.org");
        }));
        ON_CALL(*engine, hasCapability(MARKDOWN)).WillByDefault(Return(true));
        ON_CALL(*engine, getStorageDirectory()).WillByDefault(Return(dir.path()));
    }

    // Every call makes a new Participant, so the tests compare SIP ids and not pointers.
    std::shared_ptr<Participant> participant(const std::string& userId) {
        return std::make_shared<Participant>(UserId, userId, db, engine);
    }
    // A message of room r1 as the chat handling stores it.
    void message(const std::string& id, const std::string& userId, const std::string& content,
                 int status = ChatMessageStatusReceived, int type = 0, std::int64_t sent = 1000,
                 int format = Plaintext) {
        // Only room r1 is used, and the defaults describe a received plain text message. Rows get
        // their visibility limits and edit time afterwards through set.
        db->insertOrReplaceMessage(id, "r1", userId, content, status, type, sent, format);
    }
    // A reaction is a message row of its own: its content is the emoji, its type tells giving (6)
    // from withdrawing (8), and its reply link names the message it belongs to.
    void reaction(const std::string& id, const std::string& target, const std::string& userId,
                  const std::string& emoji, int type, std::int64_t sent) {
        message(id, userId, emoji, ChatMessageStatusReceived, type, sent);
        // The target comes first and the replying message second. Swapping them would link the
        // target to its own reaction.
        db->setMessageReplyId(target, id);
    }
    void set(const std::string& id, const std::string& column, const DatabaseValue& value) {
        // A column name cannot be bound as a parameter, so it is joined into the statement and has
        // to be a literal from the test. The value and the id are bound.
        sql("UPDATE messages SET " + column + " = ? WHERE id = ?;", {value, id});
    }
    // For a deleted row, withDeletedContent decides where the content goes: with false it is
    // reachable through getOriginalDeletedMessage, with true it is in the returned object itself.
    // A missing id makes at(0) throw.
    std::shared_ptr<MessageNormal> load(const std::string& id, bool withDeletedContent = false) {
        return std::make_shared<MessageNormal>(db->getMessage(id).at(0), db, engine, withDeletedContent);
    }

    // NiceMock keeps calls without an expectation quiet. The member initializer runs before the
    // constructor body, which already needs the engine for its ON_CALL lines.
    std::shared_ptr<NiceMock<MockEngine>> engine = makeMock<NiceMock<MockEngine>>();
};

TEST_F(MessageNormalRowTest, RowGivesTheMessageWithItsSender) {
    message("m1", "alice@example.org", "**hello**", ChatMessageStatusReceived, 0, 5000, Markdown);
    set("m1", "edited", 6000);
    set("m1", "visible_duration", 30);
    set("m1", "visible_not_after", 9000);
    set("m1", "visible_not_before", 0);
    set("m1", "visible_duration_locked", 1);

    const auto loaded = load("m1");

    EXPECT_EQ(loaded->getMessageId(), "m1");
    EXPECT_EQ(loaded->getRoomId(), "r1");
    EXPECT_EQ(loaded->getSent(), 5000);
    EXPECT_EQ(loaded->getMessageText(), "**hello**");
    EXPECT_EQ(loaded->getFormat(), Markdown);
    ASSERT_NE(loaded->getSender(), nullptr);
    EXPECT_EQ(loaded->getSender()->getSipId(), "sip:alice@example.org");
    EXPECT_FALSE(loaded->isSentByMe());
    EXPECT_TRUE(loaded->isDecryptable());
    ASSERT_NE(loaded->getEdited(), nullptr);
    EXPECT_EQ(loaded->getEdited()->getMilliseconds(), 6000);
    EXPECT_EQ(loaded->getVisibleDuration(), 30);
    ASSERT_NE(loaded->getVisibleNotAfter(), nullptr);
    EXPECT_EQ(loaded->getVisibleNotAfter()->getMilliseconds(), 9000);
    // The row holds 0 here, and a stored 0 comes back as a null pointer, not as a Time at the
    // epoch. Callers must check for null before reading the milliseconds.
    EXPECT_EQ(loaded->getVisibleNotBefore(), nullptr);
    EXPECT_EQ(loaded->getVisibleDurationLocked(), 1);
    EXPECT_FALSE(loaded->isReply());
    EXPECT_THAT(loaded->getReactions(), IsEmpty());
}

TEST_F(MessageNormalRowTest, OwnMessageIsKnownByItsSender) {
    message("m1", "me@example.org", "mine", ChatMessageStatusSent);
    const auto loaded = load("m1");
    // The own user is never passed to load. The answer follows from the row's user id, which is
    // the one the fixture registered as its own user.
    EXPECT_TRUE(loaded->isSentByMe());
    EXPECT_EQ(loaded->getEdited(), nullptr);
}

// A stored Markdown text is shown as plain text to a client without the capability, while the
// field keeps what was stored.
TEST_F(MessageNormalRowTest, StoredMarkdownReadByAClientWithoutIt) {
    message("m1", "alice@example.org", "**hello**", ChatMessageStatusReceived, 0, 5000, Markdown);
    ON_CALL(*engine, hasCapability(MARKDOWN)).WillByDefault(Return(false));
    const auto loaded = load("m1");
    EXPECT_EQ(loaded->getMessageText(), "hello");
    EXPECT_EQ(loaded->getPlainText(), "hello");
    // The format describes the stored text. It therefore cannot tell a caller whether
    // getMessageText has just returned markup or the plain version of it.
    EXPECT_EQ(loaded->getFormat(), Markdown);
}

TEST_F(MessageNormalRowTest, UndecryptableRowIsANormalMessage) {
    message("m1", "alice@example.org", "", ChatMessageStatusReceived, 7);
    const auto loaded = load("m1");
    // The row's type 7 is not handed on: the object reports the normal type, so isDecryptable is
    // what tells such a message from one whose text is simply empty.
    EXPECT_EQ(loaded->getMessageType(), MessageTypeNormal);
    EXPECT_FALSE(loaded->isDecryptable());
}

TEST_F(MessageNormalRowTest, WithoutTheEngineTheSenderIsUnknown) {
    message("m1", "me@example.org", "mine", ChatMessageStatusSent);
    // An empty weak pointer stands for an engine that is gone. Text and id come from the row
    // alone, while the sender, and with it isSentByMe and mentionsMe, needs the engine.
    const auto loaded =
        std::make_shared<MessageNormal>(db->getMessage("m1").at(0), db, std::weak_ptr<MessengerImpl>());
    EXPECT_TRUE(log.has("Could not get messengerImpl for MessageNormal!"));
    EXPECT_TRUE(log.has("MessengerImplPtr for message was not valid"));
    EXPECT_EQ(loaded->getSender(), nullptr);
    EXPECT_FALSE(loaded->isSentByMe());
    EXPECT_EQ(loaded->getMessageText(), "mine");
    EXPECT_FALSE(loaded->mentionsMe());
}

TEST_F(MessageNormalRowTest, EnginesErrorPassesWhileItsDatabaseIsClosed) {
    message("m1", "alice@example.org", "x");
    // The constructor must let this exception through. Catching it would yield a message without a
    // sender that looks complete.
    EXPECT_CALL(*engine, getParticipantFromUserIdCreate(_, _, _, _))
        .WillOnce(testing::Throw(std::runtime_error("Calling interface while DB is not open.")));
    EXPECT_THROW(load("m1"), std::runtime_error);
}

TEST_F(MessageNormalRowTest, AttachmentsOfEveryStatusComeWithTheRow) {
    message("m1", "alice@example.org", "with files");
    db->insertAttachment("a1", AttachmentTransferDone, 101, "${StorageDir}/a1.png", "one.png", "", "a1");
    db->insertAttachment("a2", AttachmentTransferDeleted, 700, "${StorageDir}/a2.gps", "", "", "a2");
    db->linkAttachmentToMessage("m1", "a1");
    db->linkAttachmentToMessage("m1", "a2");

    // With true the deleted attachment a2 is listed as well, after a1. Each attachment also knows
    // the id of the message it was reached through.
    const auto attachments = load("m1")->getAttachments(true);

    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0]->getAttachmentId(), "a1");
    EXPECT_EQ(attachments[0]->getFileName(), "one.png");
    EXPECT_EQ(attachments[0]->getMessageId(), "m1");
    EXPECT_EQ(attachments[1]->getAttachmentId(), "a2");
    EXPECT_EQ(attachments[1]->getStatus(), AttachmentTransferDeleted);
}

TEST_F(MessageNormalRowTest, ReplyIsBuiltFromItsRowAndSoIsItsOwnReply) {
    message("m1", "alice@example.org", "first", ChatMessageStatusReceived, 0, 1000);
    message("m2", "bob@example.org", "second", ChatMessageStatusReceived, 0, 2000);
    message("m3", "me@example.org", "third", ChatMessageStatusSent, 0, 3000);
    // The links make m3 reply to m2, m2 reply to m1, and m1 reply to an id that has no row.
    // Loading m3 therefore builds m2 and m1 along with it, and the chain ends at m1.
    db->setMessageReplyId("m1", "m2");
    db->setMessageReplyId("m2", "m3");
    db->setMessageReplyId("gone", "m1");

    const auto loaded = load("m3");

    ASSERT_TRUE(loaded->isReply());
    EXPECT_EQ(loaded->getReplyTo()->getMessageText(), "second");
    ASSERT_TRUE(loaded->getReplyTo()->isReply());
    EXPECT_EQ(loaded->getReplyTo()->getReplyTo()->getMessageText(), "first");
    // A reply to a message that is no longer stored has nothing to show.
    EXPECT_FALSE(loaded->getReplyTo()->getReplyTo()->isReply());
}

// Stored replies that run in a circle would never end: the message met again is left out.
TEST_F(MessageNormalRowTest, ReplyCircleEnds) {
    message("m1", "alice@example.org", "first");
    message("m2", "bob@example.org", "second");
    message("m3", "bob@example.org", "third");
    // Two circles are set up: m1 replies to m2 while m2 replies to m1, and m3 replies to itself.
    db->setMessageReplyId("m2", "m1");
    db->setMessageReplyId("m1", "m2");
    db->setMessageReplyId("m3", "m3");

    // Loading m1 starts building m2, which asks for m1 again. As m1 is still under construction,
    // m2 is finished without a reply, and m1 then gets m2 as its own. Without that stop the
    // loading would recurse without end.
    const auto loaded = load("m1");
    ASSERT_TRUE(loaded->isReply());
    EXPECT_EQ(loaded->getReplyTo()->getMessageId(), "m2");
    EXPECT_FALSE(loaded->getReplyTo()->isReply());
    EXPECT_TRUE(
        log.has("Message m2 replies to message m1, which is already being built: the reply is left out"));

    // The shortest circle is cut at once: m3 meets itself, so it has no reply at all.
    EXPECT_FALSE(load("m3")->isReply());
}

// Reactions are replayed in time order; the list is sorted by emoji, then user id.
TEST_F(MessageNormalRowTest, ReactionsReplayedInTimeOrderAndSortedByKey) {
    struct Case {
        std::string name;
        std::vector<std::tuple<std::string, std::string, int>> rows; // user, emoji, kind; in time order
        std::vector<std::pair<std::string, std::string>> expected;   // emoji, SIP id
    };
    // The list order follows the bytes of the emoji. heart begins with 0xE2 and up with 0xF0, so
    // heart comes first whatever the order in which the two were given.
    const std::string up = "\xF0\x9F\x91\x8D";
    const std::string heart = "\xE2\x9D\xA4";
    // In the first case alice gives the same emoji twice, which counts once, so a single
    // withdrawal removes it and bob's later one remains. A withdrawal with nothing to remove has
    // no effect on what follows, as the third case shows, so the last event per user and emoji
    // decides.
    const std::vector<Case> cases{
        {"withdrawn and given by another",
         {{"alice", up, 6}, {"alice", up, 6}, {"alice", up, 8}, {"bob", up, 6}},
         {{up, "sip:bob@example.org"}}},
        {"sorted by emoji then user",
         {{"bob", up, 6}, {"alice", up, 6}, {"bob", heart, 6}},
         {{heart, "sip:bob@example.org"}, {up, "sip:alice@example.org"}, {up, "sip:bob@example.org"}}},
        {"withdrawn before given", {{"alice", up, 8}, {"alice", up, 6}}, {{up, "sip:alice@example.org"}}},
        {"given again after withdrawing",
         {{"alice", up, 6}, {"alice", up, 8}, {"alice", up, 6}},
         {{up, "sip:alice@example.org"}}},
        {"none", {}, {}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        // A target of its own for each case (t0, t1 and so on) keeps the reactions of earlier
        // cases out of the result.
        const std::string target = "t" + std::to_string(n);
        message(target, "me@example.org", "target", ChatMessageStatusSent);
        std::int64_t sent = 100;
        for (const auto& [user, emoji, kind] : c.rows) {
            // The time goes up by one per row, so the replay order is unambiguous, and it also
            // makes the id unique: the first two reactions to t0 are t0r100 and t0r101.
            reaction(target + "r" + std::to_string(sent), target, user + "@example.org", emoji, kind, sent);
            ++sent;
        }

        std::vector<std::pair<std::string, std::string>> actual;
        for (const auto& r : load(target)->getReactions()) {
            actual.emplace_back(r->getEmoji(), r->getParticipant()->getSipId());
        }
        EXPECT_EQ(actual, c.expected);
    }
}

TEST_F(MessageNormalRowTest, DeletedMessageWithoutItsContentKeepsOnlyTheArchivedCopy) {
    message("m0", "bob@example.org", "earlier");
    // The row is filled with everything a message can lose, namely text, format, reply,
    // attachment, reaction and edit time, so that each can be checked once as hidden and, apart
    // from the edit time, once as kept.
    message("m1", "alice@example.org", "kept for the archive", ChatMessageStatusDeleted, 0, 1000, Markdown);
    db->setMessageReplyId("m0", "m1");
    db->insertAttachment("a1", AttachmentTransferDone, 101, "${StorageDir}/a1.png", "one.png", "", "a1");
    db->linkAttachmentToMessage("m1", "a1");
    reaction("r1", "m1", "bob@example.org", "x", 6, 2000);
    set("m1", "edited", 1500);

    const auto deleted = load("m1");

    EXPECT_EQ(deleted->getMessageText(), "");
    // The format falls back to Plaintext together with the text. Leaving Markdown here would show
    // what the deleted message had been.
    EXPECT_EQ(deleted->getFormat(), Plaintext);
    EXPECT_FALSE(deleted->hasAttachments(true));
    EXPECT_FALSE(deleted->isReply());
    EXPECT_THAT(deleted->getReactions(), IsEmpty());
    EXPECT_EQ(deleted->getEdited(), nullptr);
    // The copy is a separate message object that still has its reply, attachment and reaction.
    // Code that displays the deleted message has to ask for it explicitly.
    const auto original = deleted->getOriginalDeletedMessage();
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->getMessageText(), "kept for the archive");
    EXPECT_EQ(original->getFormat(), Markdown);
    EXPECT_TRUE(original->isReply());
    EXPECT_EQ(original->getAttachments(true).size(), 1u);
    EXPECT_EQ(original->getReactions().size(), 1u);

    const auto withContent = load("m1", true);
    EXPECT_EQ(withContent->getMessageText(), "kept for the archive");
    // The content is already in the object, so a second copy is not made.
    EXPECT_EQ(withContent->getOriginalDeletedMessage(), nullptr);
}

TEST_F(MessageNormalRowTest, DeletedMessageWhoseTextWasOverwrittenHasNoCopy) {
    // The stored text is itself the replacement here, and the lock value 2 set below marks it so.
    // There is nothing left worth keeping, so no archived copy may be offered.
    message("m1", "alice@example.org", "OVERWRITTEN", ChatMessageStatusDeleted);
    set("m1", "visible_duration_locked", 2);

    const auto deleted = load("m1");

    EXPECT_EQ(deleted->getOriginalDeletedMessage(), nullptr);
    const auto withContent = load("m1", true);
    // The lock value 2 alone gives Expired: no duration and no time limit is set on this row, and
    // the answer is the same whether forced or not.
    EXPECT_EQ(withContent->getExpiryState(true), MessageExpiryState::Expired);
    EXPECT_EQ(withContent->getExpiryState(false), MessageExpiryState::Expired);
}

// Deleted messages replying to each other: the copies stop where the circle closes.
TEST_F(MessageNormalRowTest, DeletedMessagesReplyingInACircleEnd) {
    message("m1", "alice@example.org", "one", ChatMessageStatusDeleted);
    message("m2", "bob@example.org", "two", ChatMessageStatusDeleted);
    db->setMessageReplyId("m2", "m1");
    db->setMessageReplyId("m1", "m2");

    const auto original = load("m1")->getOriginalDeletedMessage();

    ASSERT_NE(original, nullptr);
    ASSERT_TRUE(original->isReply());
    // The reply m2 is deleted too, so its text is found in its own archived copy. That copy would
    // reply to m1 again, and there the chain is cut: m1, then m2, then nothing.
    const auto replied = original->getReplyTo()->getOriginalDeletedMessage();
    ASSERT_NE(replied, nullptr);
    EXPECT_EQ(replied->getMessageText(), "two");
    EXPECT_FALSE(replied->isReply());
}

TEST_F(MessageNormalRowTest, OldVersionsEndWithTheCurrentText) {
    message("m1", "me@example.org", "first", ChatMessageStatusSent, 0, 1000);
    // A message that was never edited still has one version: its current text with the time it was
    // sent.
    EXPECT_THAT(load("m1")->getOldVersions(),
                testing::ElementsAre(testing::AllOf(testing::Field(&MessageVersion::text, "first"),
                                                    testing::Field(&MessageVersion::timestamp, 1000))));

    // Archiving has to come before the content is changed, since it saves what the row holds at
    // that moment. The other way round, first would be lost and second stored in its place.
    db->archiveMessageContent("m1");
    set("m1", "content", std::string("second"));
    set("m1", "edited", 2000);
    db->archiveMessageContent("m1");
    set("m1", "content", std::string("third"));
    set("m1", "edited", 3000);

    // Two archived versions plus the current row make three. The first carries the sending time
    // 1000, the later ones the edit times 2000 and 3000, so the list runs from oldest to newest.
    const auto versions = load("m1")->getOldVersions();

    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0].text, "first");
    EXPECT_EQ(versions[0].timestamp, 1000);
    EXPECT_EQ(versions[1].text, "second");
    EXPECT_EQ(versions[1].timestamp, 2000);
    EXPECT_EQ(versions[2].text, "third");
    EXPECT_EQ(versions[2].timestamp, 3000);
}

TEST_F(MessageNormalRowTest, OldVersionsNeedTheDatabase) {
    // A message made from a text and an engine has no database, so no history can be read. The
    // result is an empty list, without even the current text.
    const auto draft = std::make_shared<MessageNormal>("x", engine);
    EXPECT_THAT(draft->getOldVersions(), IsEmpty());
    EXPECT_TRUE(
        log.has("getOldVersions called on MessageNormal with invalid DatabasePtr - probably an old object"));
}

TEST_F(MessageNormalRowTest, MentionsResolveKnownUsersOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> mentioned;
        bool mentionsMe;
    };
    const std::vector<Case> cases{
        {"hi @<alice@example.org(Alice Able)>", {"sip:alice@example.org"}, false},
        {"@<me@example.org(My Self)> and @<bob@example.org(Bob Baker)>",
         {"sip:me@example.org", "sip:bob@example.org"},
         true},
        {"@<nobody@example.org(No Body)>", {}, false},
        {"no mention", {}, false},
    };
    // This line is newer than the fixture's general one, so gmock tries it first for this id; the
    // other ids still fall through to the participant lookup.
    ON_CALL(*engine, getParticipantFromUserId("nobody@example.org")).WillByDefault(Return(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto draft = std::make_shared<MessageNormal>(c.text, engine);
        const MentionResult result = draft->getMentions();
        std::vector<std::string> mentioned;
        for (const auto& mention : result.mentions) {
            mentioned.push_back(mention->getParticipant()->getSipId());
        }
        EXPECT_EQ(mentioned, c.mentioned);
        // Resolving leaves the text as it was, markers included, also for a user who is not known.
        // Whoever displays it has to replace the markers.
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(draft->mentionsMe(), c.mentionsMe);
    }
}

TEST_F(MessageNormalRowTest, MentionsWithoutTheEngineGiveTheTextAlone) {
    const auto draft =
        std::make_shared<MessageNormal>("@<me@example.org(My Self)>", std::weak_ptr<MessengerImpl>());
    const MentionResult result = draft->getMentions();
    // Without the engine no user can be looked up, so the mention is dropped although its marker
    // is well formed.
    EXPECT_THAT(result.mentions, IsEmpty());
    EXPECT_EQ(result.text, "@<me@example.org(My Self)>");
    EXPECT_TRUE(log.has(
        "getMentions called on MessageNormal with invalid MessengerImplPtr - probably an old object"));
    EXPECT_FALSE(draft->mentionsMe());
}

TEST_F(MessageNormalRowTest, MentionsMeNeedsAKnownOwnUser) {
    // Only the own user is missing; the lookup by user id still works. The mention is therefore
    // found, but there is nobody to compare it with, and mentionsMe must answer false and not fail
    // on the null pointer.
    ON_CALL(*engine, getOwnParticipant()).WillByDefault(Return(nullptr));
    const auto draft = std::make_shared<MessageNormal>("@<me@example.org(My Self)>", engine);
    EXPECT_EQ(draft->getMentions().mentions.size(), 1u);
    EXPECT_FALSE(draft->mentionsMe());
}

// The state follows the times when forced or when sent messages expire too; otherwise only
// an overwritten content counts.
TEST_F(MessageNormalRowTest, ExpiryStateFollowsTheVisibilityWindow) {
    // The time is taken once, and the limits lie 10 or 60 seconds away from it, so a slow run does
    // not move a case across its limit. Only the start of the last case is closer, and it lies in
    // the past.
    const auto now = static_cast<std::int64_t>(currentTimeMs());
    struct Case {
        std::string name;
        int duration;
        std::int64_t notAfter;
        std::int64_t notBefore;
        int locked;
        MessageExpiryState forced;
        MessageExpiryState unforced;
    };
    // A duration of 30 without an end means that reading has not begun, hence NotOpened. In the
    // last case the present lies between now - 1'000 and now + 60'000, so both answers are
    // Visible. Unforced, even a message past its end stays Visible until the lock value is 2.
    const std::vector<Case> cases{
        {"no limit", 0, 0, 0, 0, MessageExpiryState::Normal, MessageExpiryState::Normal},
        {"overwritten", 0, 0, 0, 2, MessageExpiryState::Expired, MessageExpiryState::Expired},
        {"too early", 0, 0, now + 10'000, 0, MessageExpiryState::TooEarly, MessageExpiryState::Visible},
        {"past its end", 0, now - 10'000, 0, 0, MessageExpiryState::Expired, MessageExpiryState::Visible},
        {"past its end, overwritten", 0, now - 10'000, 0, 2, MessageExpiryState::Expired,
         MessageExpiryState::Expired},
        {"waiting to be opened", 30, 0, 0, 0, MessageExpiryState::NotOpened, MessageExpiryState::Visible},
        {"open until later", 0, now + 60'000, now - 1'000, 1, MessageExpiryState::Visible,
         MessageExpiryState::Visible},
    };
    // With the feature on, the unforced answers would follow the times as well, and the last
    // column of the table would no longer hold.
    ON_CALL(*engine, isFeatureEnabled(FeatureAlsoExpireSentMessages)).WillByDefault(Return(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round reuses m1 and sets all four columns, so no limit is left over from the case
        // before.
        message("m1", "alice@example.org", "x");
        set("m1", "visible_duration", c.duration);
        set("m1", "visible_not_after", c.notAfter);
        set("m1", "visible_not_before", c.notBefore);
        set("m1", "visible_duration_locked", c.locked);
        const auto loaded = load("m1");
        EXPECT_EQ(loaded->getExpiryState(true), c.forced);
        EXPECT_EQ(loaded->getExpiryState(false), c.unforced);
    }
}

TEST_F(MessageNormalRowTest, ExpiryOriginalReportsItself) {
    // The type alone decides: no time limit is set on this row, yet the state is not Normal.
    message("m1", "alice@example.org", "copy-id", ChatMessageStatusReceived, MessageTypeExpiryOriginal);
    EXPECT_EQ(load("m1")->getExpiryState(true), MessageExpiryState::Original);
}

// Adds the way back to the database. Starting the reading time or storing received settings
// changes the row, and column reads the row afresh, so a test can compare it with the object,
// which keeps the values it was loaded with until it is changed itself.
class MessageVisibilityTest : public MessageNormalRowTest {
protected:
    std::int64_t column(const std::string& id, const std::string& name) {
        return db->getMessage(id).at(0).getInt(name);
    }
    // Leaves the start of the window and the lock untouched, as these tests need only a duration
    // in seconds and an end in milliseconds, where 0 means none.
    void window(const std::string& id, int duration, std::int64_t notAfter) {
        message(id, "alice@example.org", "x");
        set(id, "visible_duration", duration);
        set(id, "visible_not_after", notAfter);
    }
};

TEST_F(MessageVisibilityTest, ReadingTimeEndsAtTheEarlierOfItsDurationAndTheWindow) {
    const auto now = static_cast<std::int64_t>(currentTimeMs());
    struct Case {
        std::string name;
        int duration;
        std::int64_t notAfter;
        std::int64_t earliest; // the expected end lies between these
        std::int64_t latest;
    };
    // The duration counts in seconds and the end in milliseconds. 60 seconds would end at now +
    // 60'000, but the window closes at now + 20'000 and wins, exactly. Where the duration wins,
    // the call reads the clock itself a little later than now, so 10 seconds of leeway are
    // allowed.
    const std::vector<Case> cases{
        {"window ends first", 60, now + 20'000, now + 20'000, now + 20'000},
        {"duration ends first", 30, now + 600'000, now + 30'000, now + 40'000},
        {"no window", 30, 0, now + 30'000, now + 40'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window("m1", c.duration, c.notAfter);
        const auto loaded = load("m1");
        // Both calls are expected once per round. The engine is asked to set its expiry times anew
        // and is told which message has started, by the same pointer that was loaded.
        EXPECT_CALL(*engine, setExpiryTimes());
        EXPECT_CALL(*engine, notifyMessageTimerStarted(std::shared_ptr<MessageNormal>(loaded)));

        loaded->startExpireTimer();

        EXPECT_EQ(loaded->getVisibleDuration(), 0);
        ASSERT_NE(loaded->getVisibleNotAfter(), nullptr);
        const std::int64_t end = loaded->getVisibleNotAfter()->getMilliseconds();
        EXPECT_GE(end, c.earliest);
        EXPECT_LE(end, c.latest);
        // The duration is used up in the row as well as in the object. If it stayed, loading the
        // message again would allow the reading time to start over and push the end back.
        EXPECT_EQ(column("m1", "visible_duration"), 0);
        EXPECT_EQ(column("m1", "visible_not_after"), end);
        // The duration is gone and the end lies ahead, so the message counts as open and no longer
        // as waiting to be opened.
        EXPECT_EQ(loaded->getExpiryState(true), MessageExpiryState::Visible);
        // Checks this round's calls and drops the expectations. Otherwise a missing call would
        // show up only at the end of the test, without the name of its case.
        testing::Mock::VerifyAndClearExpectations(engine.get());
    }
}

TEST_F(MessageVisibilityTest, WithoutADurationNothingStarts) {
    // The row is changed to 7000 after the object has read 5000. If the call wrote anything back,
    // the row would return to 5000 or take a new end, and the last check on the column would
    // notice.
    window("m1", 0, 5000);
    const auto loaded = load("m1");
    EXPECT_CALL(*engine, setExpiryTimes()).Times(0);
    EXPECT_CALL(*engine, notifyMessageTimerStarted(_)).Times(0);
    set("m1", "visible_not_after", 7000);

    loaded->startExpireTimer();

    EXPECT_EQ(loaded->getVisibleNotAfter()->getMilliseconds(), 5000);
    EXPECT_EQ(column("m1", "visible_not_after"), 7000);
    EXPECT_TRUE(log.has("Message::StartExpireTimer for m1"));
}

TEST_F(MessageVisibilityTest, WithoutTheDatabaseOnlyTheObjectChanges) {
    const auto draft = std::make_shared<MessageNormal>("x", engine);
    draft->setVisibleDuration(30);
    EXPECT_CALL(*engine, setExpiryTimes()).Times(0);
    // Drops what the setter logged, so the loop below judges the lines of startExpireTimer alone.
    log.clear();

    draft->startExpireTimer();

    // The object is updated just as with a database: the duration is spent and an end is set. The
    // engine is not asked for new expiry times, as no row has changed.
    EXPECT_EQ(draft->getVisibleDuration(), 0);
    EXPECT_NE(draft->getVisibleNotAfter(), nullptr);
    for (const auto& line : log.captured()) {
        EXPECT_GT(line.level, 1) << line.text;
    }
}

TEST_F(MessageVisibilityTest, WithoutTheEngineTheRowStillChanges) {
    window("m1", 30, 0);
    const auto loaded =
        std::make_shared<MessageNormal>(db->getMessage("m1").at(0), db, std::weak_ptr<MessengerImpl>());

    // The row is written although the engine cannot be told. The limit is then stored and applies
    // when the message is next loaded.
    loaded->startExpireTimer();

    EXPECT_EQ(column("m1", "visible_duration"), 0);
    EXPECT_NE(column("m1", "visible_not_after"), 0);
    EXPECT_TRUE(log.has(
        "startExpireTimer called on MessageNormal with invalid MessengerImplPtr - probably an old object"));
}

TEST_F(MessageVisibilityTest, SettersLogWhatTheySet) {
    const auto draft = std::make_shared<MessageNormal>("x", engine);
    const std::string id = draft->getMessageId();
    draft->setVisibleNotAfter(std::make_shared<Time>(1714557600250));
    draft->setVisibleNotBefore(std::make_shared<Time>(1714554000000));
    draft->setVisibleDuration(5);
    // The log shows the times as UTC text with milliseconds, while a null pointer or a duration of
    // 0 takes the limit away again. For the two times this is logged as NULL.
    EXPECT_TRUE(log.has("Setting msg " + id + " not visible after 2024-05-01T10:00:00.250Z"));
    EXPECT_TRUE(log.has("Setting msg " + id + " not visible before 2024-05-01T09:00:00.000Z"));
    EXPECT_TRUE(log.has("Setting msg " + id + " visible duration to 5 secs"));

    // Metadata can also be taken from a message, and this is how the limits set above reach the
    // JSON. The times keep their milliseconds, and the keys have a fixed order whatever order the
    // setters were called in.
    EXPECT_EQ(MessageMetadata(std::shared_ptr<MessageNormal>(draft)).getJsonString(),
              R"({"time_visible":5,"visible_after":"2024-05-01T10:00:00.250Z",)"
              R"("visible_before":"2024-05-01T09:00:00.000Z"})");

    draft->setVisibleNotAfter(nullptr);
    draft->setVisibleNotBefore(nullptr);
    draft->setVisibleDuration(0);
    EXPECT_TRUE(log.has("Setting msg " + id + " not visible after to NULL"));
    EXPECT_TRUE(log.has("Setting msg " + id + " not visible before to NULL"));
    EXPECT_EQ(MessageMetadata(std::shared_ptr<MessageNormal>(draft)).getJsonString(), "");
    // A null message is accepted and treated like one without limits.
    EXPECT_EQ(MessageMetadata(std::shared_ptr<MessageNormal>()).getJsonString(), "");
}

// Received settings go into the row member by member; what is absent stays, what cannot be
// read is stored at its strictest.
TEST_F(MessageVisibilityTest, ReceivedSettingsAreStoredMemberByMember) {
    struct Case {
        std::string json;
        std::int64_t duration;
        std::int64_t notAfter;
        std::int64_t notBefore;
        bool warned;
    };
    // The row starts with 10, 11 and 12, three different values, so a result shows at once which
    // member was left alone. For the second case the duration stays 10 and both times change. An
    // empty text changes nothing and is no error, whereas broken text or a list also changes
    // nothing but is warned about.
    const std::vector<Case> cases{
        {R"({"time_visible":3600})", 3600, 11, 12, false},
        {R"({"visible_after":"2024-05-01T10:00:00.250Z","visible_before":"2024-05-01T09:00:00Z"})", 10,
         1714557600250, 1714554000000, false},
        // Members that cannot be read are stored at their strictest, never as "no limit".
        {R"({"visible_after":"not a time"})", 10, 1, 12, true},
        {R"({"time_visible":"x","visible_before":"2024-05-01T09:00:00Z"})", 1, 11, 1714554000000, true},
        {R"({"time_visible":60,"visible_after":3})", 60, 1, 12, true},
        {R"({"visible_before":"later"})", 10, 11, std::numeric_limits<std::int64_t>::max(), true},
        {R"({"time_visible":4294967296})", std::numeric_limits<int>::max(), 11, 12, false},
        {"{", 10, 11, 12, true},
        {"", 10, 11, 12, false},
        {"[]", 10, 11, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        message("m1", "alice@example.org", "x");
        set("m1", "visible_duration", 10);
        set("m1", "visible_not_after", 11);
        set("m1", "visible_not_before", 12);
        // The log is cleared after the object is built, so the warning checked below has to come
        // from storeForMessage and not from the constructor.
        const MessageMetadata metadata(c.json);
        log.clear();

        metadata.storeForMessage("m1", db);

        EXPECT_EQ(column("m1", "visible_duration"), c.duration);
        EXPECT_EQ(column("m1", "visible_not_after"), c.notAfter);
        EXPECT_EQ(column("m1", "visible_not_before"), c.notBefore);
        EXPECT_EQ(log.mentions("This is not valid json! "), c.warned);
    }
}

} // namespace
} // namespace vantorel::test
