// Normal messages as the user writes them: the format this client may send, the text it shows,
// attachments and replies that only a draft accepts, and the degraded answers of a message
// whose engine has gone.

#include "communication-sdk/MessageNormal.h"

#include "LogLines.h"
#include "MockEngine.h"
#include "MockFactory.h"
#include "TempDir.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageFormat.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "misc/FileUtils.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::NiceMock;
using ::testing::Return;

// Opens the state that only loading from a row or sending would give a message.
class TestMessage : public MessageNormal {
public:
    using MessageNormal::MessageNormal;
    // Writes the field directly, so a test can set a state in one step, even back from sent to
    // draft.
    void setStatus(int status) { status_ = status; }
    void setGlobalId(const std::string& globalId) { globalId_ = globalId; }
};

// Gives each test a fresh mock engine that stores into its own temporary directory, caps
// attachments at 1 MB and allows Markdown. A test changes these answers midway where it needs to,
// and messages that already exist then see the new ones.
class MessageNormalTest : public LoggedTest {
protected:
    MessageNormalTest() {
        // ON_CALL sets default answers without demanding a call, so tests that never touch storage
        // or attachments still pass.
        ON_CALL(*engine, getStorageDirectory()).WillByDefault(Return(dir.path()));
        // One MB counts as 1'048'576 bytes: the tests below have a file of exactly that size
        // accepted and one of 1'048'577 refused.
        ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(1));
        allowMarkdown(true, true);
    }

    // The newest ON_CALL wins in gmock, so calling this again replaces both earlier answers. Call
    // it before draft() when the format of the new message matters, because the format is chosen
    // at creation and then kept.
    void allowMarkdown(bool capability, bool feature) {
        ON_CALL(*engine, hasCapability(MARKDOWN)).WillByDefault(Return(capability));
        ON_CALL(*engine, isFeatureEnabled(FeatureAllowMarkdownMessage)).WillByDefault(Return(feature));
    }
    std::shared_ptr<TestMessage> draft(const std::string& text = "hello") {
        return std::make_shared<TestMessage>(text, engine);
    }
    // Makes a valid target for markAsReplyTo(), which turns down a message without a global id.
    std::shared_ptr<TestMessage> sentWithGlobalId(const std::string& globalId) {
        auto message = draft("earlier");
        message->setStatus(ChatMessageStatusDelivered);
        message->setGlobalId(globalId);
        return message;
    }
    // Creates a file of exactly the given size without writing its content: truncate() extends an
    // empty file, so even one just over the limit costs little. The counter gives each file a name
    // of its own, so two attachments in one test never share a path.
    std::shared_ptr<Attachment> fileOfSize(off_t size) {
        const std::string path = dir.file("file" + std::to_string(++files_));
        FileUtils::createEmptyFile(path);
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return std::make_shared<Attachment>(path, 101, engine);
    }

    // Both members are ready before the constructor body uses them. Declared first, the directory
    // is also destroyed last, after the fixture has let go of its engine pointer.
    TempDir dir;
    std::shared_ptr<NiceMock<MockEngine>> engine = makeMock<NiceMock<MockEngine>>();

private:
    int files_ = 0;
};

TEST_F(MessageNormalTest, NewMessageIsAnOwnDraftWithoutSender) {
    const auto message = draft("hello");

    EXPECT_EQ(message->getMessageType(), MessageTypeNormal);
    // A new message has status Unknown, not Draft; both count as a draft when text or attachments
    // are changed.
    EXPECT_EQ(message->getStatus(), ChatMessageStatusUnknown);
    EXPECT_EQ(message->getMessageText(), "hello");
    // A message without a sender counts as the user's own, so callers must not take true here to
    // mean that getSender() is set.
    EXPECT_TRUE(message->isSentByMe());
    EXPECT_EQ(message->getSender(), nullptr);
    EXPECT_TRUE(message->isDecryptable());
    EXPECT_EQ(message->getEdited(), nullptr);
    EXPECT_FALSE(message->isReply());
    EXPECT_THAT(message->getReactions(), IsEmpty());
    // With true the question covers all attachments; with false it covers just those that can be
    // transferred.
    EXPECT_FALSE(message->hasAttachments(true));
    EXPECT_EQ(message->getVisibleDuration(), 0);
    EXPECT_EQ(message->getVisibleDurationLocked(), 0);
    EXPECT_EQ(message->getVisibleNotAfter(), nullptr);
    EXPECT_EQ(message->getVisibleNotBefore(), nullptr);
    EXPECT_EQ(message->getEditTimeout(), 300);
    // The timeout is in seconds and the timestamps are in milliseconds, so 300 becomes 300'000.
    EXPECT_EQ(message->getEditDeadline(), message->getSent() + 300'000);
}

// Walks through all four combinations of the client's capability and the server's feature flag;
// one of the two alone is not enough.
TEST_F(MessageNormalTest, MarkdownOnlyWhenThisClientAndTheServerAllowIt) {
    struct Case {
        bool capability;
        bool feature;
        int format;
    };
    const std::vector<Case> cases{
        {true, true, Markdown},
        {false, true, Plaintext},
        {true, false, Plaintext},
        {false, false, Plaintext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capability) + std::to_string(c.feature));
        allowMarkdown(c.capability, c.feature);
        const auto message = draft();
        EXPECT_EQ(message->getFormat(), c.format);

        // Changing the text chooses again.
        allowMarkdown(!c.capability, !c.feature);
        ASSERT_TRUE(message->setMessageText("again"));
        // Both flags are now inverted, so Markdown comes out just for the case that began with
        // neither. For example, {false, true} turns into {true, false} and stays Plaintext, while
        // {false, false} turns into {true, true}.
        EXPECT_EQ(message->getFormat(), c.capability || c.feature ? Plaintext : Markdown);
    }
}

TEST_F(MessageNormalTest, MarkdownIsShownAsPlainTextToAClientWithoutTheCapability) {
    const auto message = draft("**bold** and _slanted_");
    ASSERT_EQ(message->getFormat(), Markdown);
    // A client with the capability gets the markup untouched.
    EXPECT_EQ(message->getMessageText(), "**bold** and _slanted_");

    // The stored format is still Markdown, as no new text was set. getMessageText() asks for the
    // capability at each call and strips the markup when it is missing.
    allowMarkdown(false, true);
    EXPECT_EQ(message->getMessageText(), "bold and slanted");

    allowMarkdown(false, false);
    // Choosing again makes the message Plaintext. The asterisks and underscores are then ordinary
    // characters of the text, so they come back instead of being stripped.
    message->setFormatBasedOnCapability();
    EXPECT_EQ(message->getMessageText(), "**bold** and _slanted_");
}

TEST_F(MessageNormalTest, RenderingsIgnoreTheFormat) {
    allowMarkdown(false, false);
    const auto message = draft("**bold**");
    ASSERT_EQ(message->getFormat(), Plaintext);

    // Both renderings parse the text as Markdown even though the message is Plaintext, unlike
    // getMessageText(), which goes by the format.
    EXPECT_EQ(message->getHtmlText(), "<p><strong>bold</strong></p>");
    EXPECT_EQ(message->getPlainText(), "bold");
}

TEST_F(MessageNormalTest, OnlyADraftTakesNewText) {
    const std::vector<std::pair<int, bool>> cases{
        {ChatMessageStatusUnknown, true},   {ChatMessageStatusDraft, true},
        {ChatMessageStatusPending, false},  {ChatMessageStatusSent, false},
        {ChatMessageStatusReceived, false}, {ChatMessageStatusDeleted, false},
    };
    for (const auto& [status, accepted] : cases) {
        SCOPED_TRACE(status);
        const auto message = draft("before");
        message->setStatus(status);
        EXPECT_EQ(message->setMessageText("after"), accepted);
        // A refused change leaves the old text in place, so the return value is the sign that
        // nothing happened.
        EXPECT_EQ(message->getMessageText(), accepted ? "after" : "before");
    }
}

TEST_F(MessageNormalTest, WithoutTheEngineAMessageDegrades) {
    // An empty weak_ptr can never be locked, which puts the message in the same position as one
    // that outlived its engine.
    const auto engineGone = std::make_shared<TestMessage>("**hi**", std::weak_ptr<MessengerImpl>());

    // Without an engine to ask, the choice falls to Plaintext. The warning checked next appears
    // although the test never calls setFormatBasedOnCapability() itself.
    EXPECT_EQ(engineGone->getFormat(), Plaintext);
    EXPECT_TRUE(log.has("setFormatBasedOnCapability called on MessageNormal with invalid MessengerImplPtr - "
                        "probably an old object"));
    EXPECT_EQ(engineGone->getMessageText(), "**hi**");
    EXPECT_TRUE(log.has(
        "getMessageText called on MessageNormal with invalid MessengerImplPtr - probably an old object"));
    engineGone->setSenderToMe();
    EXPECT_TRUE(log.has(
        "setSenderToMe called on MessageNormal with invalid MessengerImplPtr - probably an old object"));
    // setSenderToMe() found no participant and left the sender null, which still reads as sent by
    // the user.
    EXPECT_TRUE(engineGone->isSentByMe());
    EXPECT_EQ(engineGone->getSender(), nullptr);
    engineGone->markAsReplyTo(std::string("m1"));
    EXPECT_TRUE(log.has(
        "markAsReplyTo called on MessageNormal with invalid MessengerImplPtr - probably an old object"));
}

TEST_F(MessageNormalTest, SenderToMeIsTheOwnParticipant) {
    const auto me = std::make_shared<Participant>("sip:me@example.org", "Me", "", TavimoUser, engine);
    // WillOnce also sets the count: the own participant must be asked for exactly once.
    EXPECT_CALL(*engine, getOwnParticipant()).WillOnce(Return(me));
    const auto message = draft();

    message->setSenderToMe();

    EXPECT_EQ(message->getSender(), me);
    EXPECT_TRUE(message->isSentByMe());
}

// Every check runs and logs its own warning, so that the log tells all that was wrong.
TEST_F(MessageNormalTest, AttachmentIsRefusedForEveryReasonAtOnce) {
    // An empty list of warnings means that the attachment must be accepted.
    struct Case {
        std::string name;
        int status;
        off_t size;
        bool ofAnotherMessage;
        std::vector<std::string> warnings;
    };
    // The log gives the state as a number; 1 is ChatMessageStatusSent, the state of both cases
    // that expect this line.
    const std::string wrongState = "Trying to add attachment to message with wrong state: 1";
    const std::string tooLarge = "Trying to add attachment which is larger than size limit to message";
    const std::string empty = "Trying to add attachment of size 0 to message";
    const std::string taken =
        "Trying to add attachment, which is already added to a message, to a new message";
    const std::vector<Case> cases{
        {"accepted in a new message", ChatMessageStatusUnknown, 10, false, {}},
        {"accepted in a draft", ChatMessageStatusDraft, 1'048'576, false, {}},
        {"empty to a sent message", ChatMessageStatusSent, 0, false, {wrongState, empty}},
        {"too large", ChatMessageStatusUnknown, 1'048'577, false, {tooLarge}},
        {"of another message", ChatMessageStatusDraft, 10, true, {taken}},
        {"everything wrong", ChatMessageStatusSent, 1'048'577, true, {wrongState, tooLarge, taken}},
    };
    // Each case is checked against all four warnings, so one that is logged without reason fails
    // the test as well as one that is missing.
    const std::vector<std::string> all{wrongState, tooLarge, empty, taken};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = draft();
        message->setStatus(c.status);
        const auto attachment = fileOfSize(c.size);
        const auto other = draft("other");
        if (c.ofAnotherMessage) {
            attachment->setMessage(other);
        }
        // Drops what the setup and the earlier cases logged, so that the checks below see the
        // lines of this addAttachment() call alone.
        log.clear();

        EXPECT_EQ(message->addAttachment(attachment), c.warnings.empty());

        for (const std::string& warning : all) {
            const bool expected =
                std::find(c.warnings.begin(), c.warnings.end(), warning) != c.warnings.end();
            EXPECT_EQ(log.has(warning), expected) << warning;
        }
        // Success changes three things together: the list of the message, the transfer status and
        // the attachment's link back to its message. A refusal must leave the list empty and the
        // status at New.
        if (c.warnings.empty()) {
            EXPECT_THAT(message->getAttachments(true), ElementsAre(attachment));
            EXPECT_EQ(attachment->getStatus(), AttachmentTransferOutgoing);
            EXPECT_EQ(attachment->getMessage(), message);
        } else {
            EXPECT_THAT(message->getAttachments(true), IsEmpty());
            EXPECT_EQ(attachment->getStatus(), AttachmentTransferNew);
        }
    }
}

TEST_F(MessageNormalTest, SameAttachmentAddedTwiceIsListedTwiceAndRemovedAtOnce) {
    const auto message = draft();
    const auto attachment = fileOfSize(5);
    const auto another = fileOfSize(6);

    ASSERT_TRUE(message->addAttachment(attachment));
    ASSERT_TRUE(message->addAttachment(another));
    // The check for an attachment that is already taken concerns other messages; adding it again
    // to the same one succeeds and lists it twice.
    ASSERT_TRUE(message->addAttachment(attachment));
    EXPECT_THAT(message->getAttachments(true), ElementsAre(attachment, another, attachment));

    // One call removes every occurrence: {attachment, another, attachment} becomes {another}.
    EXPECT_TRUE(message->removeAttachment(attachment));
    EXPECT_THAT(message->getAttachments(true), ElementsAre(another));
    EXPECT_EQ(attachment->getMessage(), nullptr);
    EXPECT_TRUE(log.has("MessageNormal::removeAttachment with id " + attachment->getAttachmentId()));

    // Not listed any more: still a success, and still detached.
    attachment->setMessage(message);
    EXPECT_TRUE(message->removeAttachment(attachment));
    EXPECT_EQ(attachment->getMessage(), nullptr);
}

TEST_F(MessageNormalTest, AttachmentsStayOnceTheMessageIsNoDraft) {
    const auto message = draft();
    const auto attachment = fileOfSize(5);
    ASSERT_TRUE(message->addAttachment(attachment));
    // The state changes after the attachment is in, because a sent message would have refused it.
    message->setStatus(ChatMessageStatusSent);

    EXPECT_FALSE(message->removeAttachment(attachment));
    EXPECT_TRUE(log.has("Not able to remove attachment in state ChatMessageStatusSent"));
    EXPECT_FALSE(message->removeAllAttachments());
    EXPECT_TRUE(log.has("Not able to remove attachments in state ChatMessageStatusSent"));
    EXPECT_THAT(message->getAttachments(true), ElementsAre(attachment));
    // A refused removal touches neither the list nor the link back to the message.
    EXPECT_EQ(attachment->getMessage(), message);

    message->setStatus(ChatMessageStatusDraft);
    EXPECT_TRUE(message->removeAllAttachments());
    EXPECT_THAT(message->getAttachments(true), IsEmpty());
    EXPECT_EQ(attachment->getMessage(), nullptr);
}

// What a sender can transfer: within the limit and with bytes; a file that grew or vanished
// after it was added is left out.
TEST_F(MessageNormalTest, UsableAttachmentsLeaveOutTooLargeAndEmptyOnes) {
    const auto message = draft();
    const auto fits = fileOfSize(5);
    const auto grows = fileOfSize(6);
    const auto vanishes = fileOfSize(7);
    for (const auto& attachment : {fits, grows, vanishes}) {
        ASSERT_TRUE(message->addAttachment(attachment));
    }
    // One byte over the limit. The size was 6 when the attachment was added, so this shows that
    // the file is measured again when the list is asked for.
    ASSERT_EQ(truncate(grows->getFilePath().c_str(), 1'048'577), 0);
    ASSERT_TRUE(FileUtils::deleteFile(vanishes->getFilePath()));

    // With true the list keeps the order of adding and does not look at the state of the files.
    EXPECT_THAT(message->getAttachments(true), ElementsAre(fits, grows, vanishes));
    EXPECT_THAT(message->getAttachments(false), ElementsAre(fits));
    EXPECT_TRUE(message->hasAttachments(false));

    ASSERT_TRUE(message->removeAttachment(fits));
    // The two unusable attachments are still listed, so the answers for false and true differ from
    // here on.
    EXPECT_FALSE(message->hasAttachments(false));
    EXPECT_TRUE(message->hasAttachments(true));
}

TEST_F(MessageNormalTest, ReplyNeedsATargetKnownToTheNetwork) {
    const auto message = draft();
    const auto first = sentWithGlobalId("g1");
    const auto unsent = draft("unsent");

    message->markAsReplyTo(first);
    EXPECT_EQ(message->getReplyTo(), first);
    EXPECT_TRUE(log.has("Marking message " + message->getMessageId() + " as reply to message " +
                        first->getMessageId()));

    // A target that is refused does not replace the earlier one: the message still replies to
    // first.
    message->markAsReplyTo(unsent);
    EXPECT_TRUE(log.has("Reply to message does not have a global id. Message will not be a reply message."));
    EXPECT_EQ(message->getReplyTo(), first);

    // The empty pointer clears the reply. Its type is spelled out because a bare nullptr would
    // also convert to std::string and make the choice of overload ambiguous.
    message->markAsReplyTo(std::shared_ptr<MessageNormal>());
    EXPECT_TRUE(log.has("Marking message " + message->getMessageId() + " as reply to message null"));
    EXPECT_FALSE(message->isReply());
}

TEST_F(MessageNormalTest, ReplyOfASentMessageStays) {
    const auto message = draft();
    const auto first = sentWithGlobalId("g1");
    message->markAsReplyTo(first);
    message->setStatus(ChatMessageStatusPending);

    // In a draft this call would clear the reply, so the target that remains shows that the state
    // check covers clearing too. The 4 in the log is ChatMessageStatusPending.
    message->markAsReplyTo(std::shared_ptr<MessageNormal>());

    EXPECT_TRUE(log.has("Trying to mark as reply to message with wrong state: 4"));
    EXPECT_EQ(message->getReplyTo(), first);
}

TEST_F(MessageNormalTest, ReplyByIdAsksTheEngineAndAnUnknownIdClears) {
    const auto message = draft();
    const auto first = sentWithGlobalId("g1");
    EXPECT_CALL(*engine, getMessage("m1")).WillOnce(Return(first));
    // A null result from the engine has the same effect as passing an empty pointer: the earlier
    // reply to first is dropped.
    EXPECT_CALL(*engine, getMessage("unknown")).WillOnce(Return(nullptr));

    message->markAsReplyTo(std::string("m1"));
    EXPECT_EQ(message->getReplyTo(), first);

    message->markAsReplyTo(std::string("unknown"));
    EXPECT_FALSE(message->isReply());
}

// Edits, deletions and reactions are the engine's to check and carry out; the message hands
// itself over with the callback and returns the engine's request id.
TEST_F(MessageNormalTest, RequestsGoToTheEngineWithTheMessage) {
    const auto message = sentWithGlobalId("g1");
    int answered = 0;
    const ResultCallback callback = [&answered](EventPtr) { ++answered; };
    // Stands in for the engine: it runs the callback at once and then returns an id, so one call
    // proves both that the callback arrived and that the id travels back.
    const auto answer = [](const ResultCallback& cb) {
        cb(nullptr);
        return std::string("request-id");
    };
    // Shared pointers compare by address, so the engine must receive this very message and not a
    // copy. WithArg<2> hands the third argument, the callback, to the answer; deleteMessage()
    // takes no text, so its callback is argument 1.
    EXPECT_CALL(*engine, editMessage(std::shared_ptr<MessageNormal>(message), "new text", _))
        .WillOnce(testing::WithArg<2>(answer));
    EXPECT_CALL(*engine, deleteMessage(std::shared_ptr<MessageNormal>(message), _))
        .WillOnce(testing::WithArg<1>(answer));
    EXPECT_CALL(*engine, toggleEmojiReaction(std::shared_ptr<MessageNormal>(message), "x", _))
        .WillOnce(testing::WithArg<2>(answer));

    EXPECT_EQ(message->editMessage("new text", callback), "request-id");
    EXPECT_EQ(message->deleteMessage(callback), "request-id");
    EXPECT_EQ(message->toggleEmojiReaction("x", callback), "request-id");
    // One answer for each of the three requests.
    EXPECT_EQ(answered, 3);
}

TEST_F(MessageNormalTest, RequestsWithoutTheEngineGiveNoRequestId) {
    const auto message = std::make_shared<TestMessage>("x", std::weak_ptr<MessengerImpl>());
    // Fails the test if it is ever called: without an engine the caller learns of the failure from
    // the empty id, not through the callback.
    const ResultCallback callback = [](EventPtr) { ADD_FAILURE() << "answered"; };
    struct Case {
        std::string warning;
        // Wrapping each request in a function delays it until the loop has cleared the log; called
        // while the table is built, all three would log before the first check.
        std::function<std::string()> request;
    };
    const std::vector<Case> cases{
        {"editMessage called on MessageNormal with invalid MessengerImplPtr - probably an old object",
         [&] { return message->editMessage("y", callback); }},
        {"deleteMessage called on MessageNormal with invalid MessengerImplPtr - probably an old object",
         [&] { return message->deleteMessage(callback); }},
        {"MessengerImplPtr for message was not valid",
         [&] { return message->toggleEmojiReaction("x", callback); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        log.clear();
        EXPECT_EQ(c.request(), "");
        EXPECT_TRUE(log.has(c.warning));
    }
}

} // namespace
} // namespace vantorel::test
