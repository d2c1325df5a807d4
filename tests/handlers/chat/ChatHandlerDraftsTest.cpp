// The chat handler's drafts: saving, reading and deleting the unsent message of a room.

#include "StoredChat.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "objects/MessageLoader.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

// Sends draft requests through the handler and checks both the answers it emits and the rows,
// files and room flags it leaves behind. Saving and reading go through dispatch and take the
// newest recorded answer, while the other helpers look at the database directly, so a test can
// compare what was answered with what was stored. Recorded events pile up over a test, so their
// counts include earlier requests.
class ChatDrafts : public StoredChat {
protected:
    // Builds a new loader on each call; the cast gives null for a message that is not a
    // MessageNormal.
    std::shared_ptr<MessageNormal> loaded(const std::string& id) {
        return std::dynamic_pointer_cast<MessageNormal>(MessageLoader(db, engine).getMessage(id));
    }
    // Null means that no save has been answered so far in the test; a refused save still gives an
    // answer, with getSuccess() false.
    std::shared_ptr<RoomSetDraftResp> save(const std::shared_ptr<Room>& target,
                                           const std::shared_ptr<MessageNormal>& draft) {
        dispatch(std::make_shared<RoomSetDraftReq>(target, draft));
        const auto answers = events->of<RoomSetDraftResp>();
        return answers.empty() ? nullptr : answers.back();
    }
    // Null has two causes: no answer was recorded, or the answer carries no draft.
    std::shared_ptr<MessageNormal> read() {
        dispatch(std::make_shared<RoomGetDraftReq>(room()));
        const auto answers = events->of<RoomGetDraftResp>();
        return answers.empty() ? nullptr : answers.back()->getDraft();
    }
    DatabaseResult drafts() { return db->getRoomMessagesByStatus(ChatMessageStatusDraft, "r1"); }
};

TEST_F(ChatDrafts, SavingAgainUnderTheSameIdReplacesTheRowAndKeepsOnlyTheFilesStillCarried) {
    const auto first = std::make_shared<MessageNormal>("first words", engine);
    ASSERT_TRUE(save(room(), first)->getSuccess());
    const std::string id = first->getMessageId();
    ASSERT_EQ(column(id, "status"), ChatMessageStatusDraft);
    const std::string keptFile = attach(id, "kept");
    const std::string droppedFile = attach(id, "dropped");

    // The attachments were added under the id after the first object was saved, so the draft is
    // loaded again to get a copy that carries both.
    const auto again = loaded(id);
    ASSERT_EQ(again->getAttachments(true).size(), 2u);
    for (const auto& attachment : again->getAttachments(true)) {
        if (attachment->getAttachmentId() == "dropped") {
            ASSERT_TRUE(again->removeAttachment(attachment));
        }
    }
    ASSERT_TRUE(again->setMessageText("second words"));
    // Kept in a variable because the flag is checked twice: on the very object sent with the
    // request, and on the room in the answer.
    const auto target = room();
    const auto answer = save(target, again);
    ASSERT_TRUE(answer->getSuccess());
    ASSERT_EQ(drafts().size(), 1u);
    EXPECT_EQ(drafts()[0].getText("id"), id);
    EXPECT_EQ(text(id, "content"), "second words");
    EXPECT_TRUE(exists(keptFile));
    EXPECT_FALSE(exists(droppedFile));
    EXPECT_EQ(attachmentStatus("dropped"), -1);
    EXPECT_NE(attachmentStatus("kept"), -1) << "the carried attachment is filed again with the draft";
    EXPECT_EQ(loaded(id)->getAttachments(true).size(), 1u);
    EXPECT_TRUE(target->hasDraft());
    EXPECT_TRUE(answer->getRoom()->hasDraft()) << "the answer carries the room loaded afresh";
}

TEST_F(ChatDrafts, ASecondIdKeepsBothDraftsAndReadingReturnsTheOlder) {
    // Hidden before the first save, so that the single list update counted below belongs to that
    // save.
    db->setRoomHidden(1, "r1");
    const auto older = std::make_shared<MessageNormal>("older", engine);
    ASSERT_TRUE(save(room(), older)->getSuccess());
    EXPECT_EQ(events->of<RoomListUpdated>().size(), 1u) << "a draft shows a hidden room again";
    // Moves the first draft's time far back, so that which one is older does not depend on how
    // quickly the two saves follow each other.
    setColumn(older->getMessageId(), "sent", 1000);
    ASSERT_TRUE(save(room(), std::make_shared<MessageNormal>("newer", engine))->getSuccess());
    EXPECT_EQ(drafts().size(), 2u);
    const auto draft = read();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->getMessageId(), older->getMessageId());
    EXPECT_EQ(draft->getMessageText(), "older");
}

TEST_F(ChatDrafts, AnEmptyDraftOrAnIdStoredAsAnotherMessageIsRefused) {
    // Gives the save an id whose row is Delivered; that row must keep its status.
    ownMessage("sent", ChatMessageStatusDelivered);
    const auto refused = save(room(), loaded("sent"));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->getSuccess());
    EXPECT_TRUE(
        log.mentions("Trying to save a message as draft, but message id is already present in database and "
                     "not as draft."));
    EXPECT_EQ(column("sent", "status"), ChatMessageStatusDelivered);
    EXPECT_FALSE(save(room(), nullptr)->getSuccess());
    // Both refusals answer with failure, so the log text tells this one from the one before.
    EXPECT_TRUE(log.mentions("Trying to set nullptr as draft for room."));
    EXPECT_TRUE(drafts().empty());
    EXPECT_EQ(read(), nullptr) << "a room without drafts reads as empty";
}

TEST_F(ChatDrafts, DeletingRemovesEveryDraftOfTheRoomWithItsFiles) {
    const auto one = std::make_shared<MessageNormal>("one", engine);
    const auto two = std::make_shared<MessageNormal>("two", engine);
    ASSERT_TRUE(save(room(), one)->getSuccess());
    ASSERT_TRUE(save(room(), two)->getSuccess());
    const std::string fileOne = attach(one->getMessageId(), "a1");
    const std::string fileTwo = attach(two->getMessageId(), "a2");
    // A message in the same room that is no draft: it must outlive the deletion, which goes by
    // status and not by room alone.
    ownMessage("sent", ChatMessageStatusDelivered);
    // Fetched after the saves, so it starts with the flag set and shows that the request clears it
    // on the caller's object too.
    const auto target = room();
    ASSERT_TRUE(target->hasDraft());
    dispatch(std::make_shared<RoomDeleteDraftReq>(target));
    ASSERT_EQ(events->of<RoomDeleteDraftResp>().size(), 1u);
    EXPECT_TRUE(drafts().empty());
    EXPECT_FALSE(exists(fileOne));
    EXPECT_FALSE(exists(fileTwo));
    EXPECT_FALSE(target->hasDraft());
    EXPECT_FALSE(events->of<RoomDeleteDraftResp>()[0]->getRoom()->hasDraft());
    EXPECT_FALSE(row("sent").empty());
    dispatch(std::make_shared<RoomDeleteDraftReq>(target));
    EXPECT_EQ(events->of<RoomDeleteDraftResp>().size(), 2u) << "a room without drafts is answered as well";
}

} // namespace
} // namespace vantorel::test
