// The chat handler's edits, deletions and emoji reactions: the user's requests and the same
// changes arriving from other devices.

#include "StoredChat.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "objects/MessageLoader.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

// Drives the chat handler from two sides: request objects dispatched as the user would cause them,
// and direct calls to its receiving methods that stand for reports from other devices. A test
// first stores messages through the fixture's helpers, then sets the enabled features, triggers
// the change and reads the outcome back from the database rows, the recorded events and the log.
// Outgoing changes show up as control messages, rows of their own with one of the types below.
// Rows, events and log lines pile up within a test, so expected counts include what earlier steps
// left behind.
constexpr int kReactionAdded = 6;
constexpr int kReactionRemoved = 8;
constexpr int kDeletion = 9;
constexpr int kEdit = 10;

// Adds the request side to the stored chat: each request helper dispatches synchronously and hands
// back the newest recorded answer, so a test can check the reply and the database straight
// afterwards.
class ChatEdits : public StoredChat {
protected:
    // Reads the message from the database on each call, so the result is a snapshot: after a
    // change the tests load it again instead of reusing the old object. The cast yields null when
    // the loader returns another kind of message, which the deletion refusals may pass on as the
    // request's message.
    std::shared_ptr<MessageNormal> loaded(const std::string& id) {
        return std::dynamic_pointer_cast<MessageNormal>(MessageLoader(db, engine).getMessage(id));
    }
    // Builds a message object without writing a row. No test of this fixture stores a message
    // called "draft", so a lookup in the database finds nothing.
    std::shared_ptr<MessageNormal> unstored() { return std::make_shared<MessageNormal>("draft", engine); }
    // The events keep accumulating during a test, so the last answer belongs to the request just
    // dispatched. Null is returned only while no deletion answer has been recorded at all.
    std::shared_ptr<RoomDeleteMessageResp> deleteRequest(const std::shared_ptr<MessageNormal>& message) {
        dispatch(std::make_shared<RoomDeleteMessageReq>(message));
        const auto answers = events->of<RoomDeleteMessageResp>();
        return answers.empty() ? nullptr : answers.back();
    }
    // Works like deleteRequest, with the replacement text travelling in the request and not in the
    // message object, which still holds the old text.
    std::shared_ptr<RoomEditMessageResp> editRequest(const std::shared_ptr<MessageNormal>& message,
                                                     const std::string& newText) {
        dispatch(std::make_shared<RoomEditMessageReq>(message, newText));
        const auto answers = events->of<RoomEditMessageResp>();
        return answers.empty() ? nullptr : answers.back();
    }
    std::shared_ptr<Participant> ann() { return storedPerson("ann@example.org"); }
    std::shared_ptr<Participant> bob() { return storedPerson("bob@example.org"); }
};

// ---- Deleting ----

TEST_F(ChatEdits, DeleteRefusalsComeInTheirOrderAndStoreNothing) {
    // r2 holds bob, whose only device cannot take deletions.
    storeRoom({.id = "r2"});
    device("bob@example.org", {"MESSAGE"});
    db->addUserToRoom("ann@example.org", "r2", 0);
    db->addUserToRoom("bob@example.org", "r2", 0);
    // The arguments are id, status, global id and room; without a room the message lands in r1.
    // This one is deletable in every respect, so that the switched-off feature is the only reason
    // left to refuse it.
    ownMessage("mine", ChatMessageStatusDelivered, "g-mine");
    ownMessage("mineInR2", ChatMessageStatusDelivered, "g-r2", "r2");
    annMessage("theirs", "g-theirs");
    ownMessage("reaction", ChatMessageStatusDelivered);
    // Turns an ordinary own message into a reaction by its type alone. Sender and room stay valid,
    // so only the kind of message stands in the way of deleting it.
    setColumn("reaction", "type", kReactionAdded);
    struct Case {
        std::string name;
        std::shared_ptr<MessageNormal> message;
        bool allowed;
        std::string refusal;
        bool answersRoom;
    };
    // All messages are loaded here, before the first request. That is sound because no case may
    // change a row, which the message count in the loop and the status checks after it confirm.
    const std::vector<Case> cases = {
        {"not stored", unstored(), true, "Could not find message to delete", false},
        {"not a normal message", loaded("reaction"), true, "Could not find message to delete", false},
        {"feature off", loaded("mine"), false,
         "Trying to delete a message, which is not permitted by a feature flag", false},
        {"another member's", loaded("theirs"), true,
         "Trying to delete a message, which is not sent by me. This is not possible.", false},
        {"a member cannot", loaded("mineInR2"), true,
         "Trying to delete a message, but not all participants support this feature. This is not possible.",
         true},
    };
    for (const auto& c : cases) {
        // The set is replaced for each case and not extended, otherwise the permission of one case
        // would still be on in the "feature off" case.
        features = c.allowed ? std::set<Feature>{FeatureAllowDeleteMesssage} : std::set<Feature>{};
        const std::size_t before = messageCount();
        const auto answer = deleteRequest(c.message);
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_FALSE(answer->getSuccess()) << c.name;
        // Only the refusal caused by a member's missing support carries the room in its answer;
        // the other refusals leave it null.
        EXPECT_EQ(answer->getRoom() != nullptr, c.answersRoom) << c.name;
        EXPECT_TRUE(log.mentions(c.refusal)) << c.name;
        EXPECT_EQ(messageCount(), before) << c.name;
    }
    EXPECT_EQ(column("theirs", "status"), ChatMessageStatusReceived);
    EXPECT_EQ(column("mineInR2", "status"), ChatMessageStatusDelivered);
    EXPECT_TRUE(ofType(kDeletion).empty());
}

// Runs one deletion for each combination of the two keep features. Keeping the content implies
// keeping the row, even without the entry feature, while keeping only the entry leaves a row whose
// text and files are gone.
TEST_F(ChatEdits, ADeletionOutcomeFollowsTheTwoKeepFeatures) {
    struct Case {
        std::string name;
        std::set<Feature> keep;
        bool rowStays;
        bool contentKept;
        bool filesKept;
    };
    const std::vector<Case> cases = {
        {"neither", {}, false, false, false},
        {"entry only", {FeatureKeepDeletedMessageEntryInMessageList}, true, false, false},
        {"content only", {FeatureKeepDeletedMessageContentForArchive}, true, true, true},
        {"both",
         {FeatureKeepDeletedMessageEntryInMessageList, FeatureKeepDeletedMessageContentForArchive},
         true,
         true,
         true},
    };
    // The counter names the message and also gives the expected number of control messages. In the
    // third round the message is m3, its global id g-m3, its attachment am3, and three deletion
    // controls must exist, one from each round so far.
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "m" + std::to_string(++n);
        ownMessage(id, ChatMessageStatusDelivered, "g-" + id);
        const std::string file = attach(id, "a" + id);
        features = c.keep;
        // The table lists only the keep features, so the permission to delete is added here;
        // without it each case would end in a refusal.
        features.insert(FeatureAllowDeleteMesssage);
        const auto answer = deleteRequest(loaded(id));
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_TRUE(answer->getSuccess()) << c.name;
        ASSERT_NE(answer->getRoom(), nullptr) << c.name;
        EXPECT_EQ(answer->getRoom()->getRoomId(), "r1") << c.name;
        // The two checks are separate because row and file can part ways: with "entry only" the
        // row stays and the file is gone.
        EXPECT_EQ(!row(id).empty(), c.rowStays) << c.name;
        EXPECT_EQ(exists(file), c.filesKept) << c.name;
        // The columns can be compared only while there is a row. "Entry only" expects OVERWRITTEN
        // and a lock value of 2, whereas kept content expects the original text and an untouched
        // lock value of 0.
        if (c.rowStays) {
            EXPECT_EQ(column(id, "status"), ChatMessageStatusDeleted) << c.name;
            EXPECT_FALSE(isNull(id, "read")) << c.name;
            EXPECT_EQ(text(id, "content"), c.contentKept ? "text" : "OVERWRITTEN") << c.name;
            EXPECT_EQ(column(id, "visible_duration_locked"), c.contentKept ? 0 : 2) << c.name;
        }
        // The attachment follows the content, not the entry: with "entry only" the message row
        // survives, yet the expected result is -1 just as if the whole message had gone.
        EXPECT_EQ(attachmentStatus("a" + id), c.contentKept ? AttachmentTransferDeleted : -1) << c.name;
        // The control message carries the target's global id and waits for the send pass.
        const auto controls = ofType(kDeletion);
        // Asserted before back() is used, which would be undefined on an empty list. The control
        // is queued in all four cases, even when the target's own row has been removed.
        ASSERT_EQ(controls.size(), static_cast<std::size_t>(n)) << c.name;
        EXPECT_EQ(controls.back().getText("content"), "g-" + id) << c.name;
        EXPECT_EQ(controls.back().getInt("status"), ChatMessageStatusPending) << c.name;
        EXPECT_EQ(controls.back().getText("userid"), "me@example.org") << c.name;
    }
}

// ---- Editing ----

TEST_F(ChatEdits, EditRefusalsComeInTheirOrderAndChangeNothing) {
    // Stored without a global id, so it can only be addressed by its local id, which is all an
    // edit request needs.
    ownMessage("mine", ChatMessageStatusDelivered);
    annMessage("theirs", "g-theirs");
    struct Case {
        std::string name;
        std::shared_ptr<MessageNormal> message;
        std::string newText;
        bool allowed;
        std::string refusal;
    };
    // The first case breaks several rules at once: feature off, message not stored and text empty.
    // Expecting the feature's refusal shows that this check comes before the others. The later
    // cases have the feature on and reach the check they are named after.
    const std::vector<Case> cases = {
        {"feature off, even for a bad message", unstored(), "", false,
         "Trying to edit a message, where it is not permitted be a feature flag"},
        {"not stored", unstored(), "new", true, "Trying to edit a message, where the room cannot be found."},
        {"received", loaded("theirs"), "new", true, "Trying to edit a message, which cannot be edited."},
        {"empty text", loaded("mine"), "", true,
         "Trying to edit a message, but with an empty string. This is not possible."},
    };
    for (const auto& c : cases) {
        features = c.allowed ? std::set<Feature>{FeatureAllowEditMesssage} : std::set<Feature>{};
        const std::size_t before = messageCount();
        const auto answer = editRequest(c.message, c.newText);
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_FALSE(answer->getSuccess()) << c.name;
        EXPECT_TRUE(log.mentions(c.refusal)) << c.name;
        EXPECT_EQ(messageCount(), before) << c.name;
    }
    EXPECT_EQ(text("mine", "content"), "text");
    EXPECT_EQ(text("theirs", "content"), "text");
}

// Edits one message twice with archiving on, then another one with archiving off. After the first
// edit the archive holds version 1, "text"; after the second also version 2, "second text". The
// newest text, "third text", is found in the message itself and not in the archive.
TEST_F(ChatEdits, AnOldOwnMessageIsEditedAndEachEarlierTextArchivedAsTheNextVersion) {
    features = {FeatureAllowEditMesssage, FeatureKeepEditedMessageContentForArchive};
    // Sent at 1000 ms after the epoch: far outside the window the application applies.
    ownMessage("old", ChatMessageStatusDelivered);
    // Gives the message a format of its own, which the control message of the second edit must
    // carry further down.
    setColumn("old", "format", 2);
    // Establishes that the message object itself calls the message no longer editable. The
    // requests below succeed all the same, so the handler does not apply this time limit.
    ASSERT_FALSE(loaded("old")->isEditable(false));
    const auto first = editRequest(loaded("old"), "second text");
    ASSERT_TRUE(first->getSuccess());
    EXPECT_EQ(first->getMessage()->getMessageText(), "second text");
    // Loaded afresh so that the request starts from the text of the first edit, which is the one
    // to be archived next.
    const auto second = editRequest(loaded("old"), "third text");
    ASSERT_TRUE(second->getSuccess());
    EXPECT_EQ(text("old", "content"), "third text");
    EXPECT_FALSE(isNull("old", "edited"));
    const auto versions =
        sql("SELECT ver, content FROM edited_message_content WHERE messageid = 'old' ORDER BY ver;");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].getInt("ver"), 1);
    EXPECT_EQ(versions[0].getText("content"), "text");
    EXPECT_EQ(versions[1].getInt("ver"), 2);
    EXPECT_EQ(versions[1].getText("content"), "second text");
    const auto controls = ofType(kEdit);
    ASSERT_EQ(controls.size(), 2u);
    // An edit's control message is laid out differently from a deletion's: its content is the new
    // text, and the target is named by its local id in replyid, not by its global id in the
    // content.
    EXPECT_EQ(controls[1].getText("content"), "third text");
    EXPECT_EQ(controls[1].getText("replyid"), "old");
    EXPECT_EQ(controls[1].getInt("format"), 2) << "an edit keeps the format of the message it edits";
    EXPECT_EQ(controls[1].getInt("status"), ChatMessageStatusPending);

    // Assigning the set drops the archive feature that was on above. The edit must still succeed,
    // only without leaving a version behind.
    features = {FeatureAllowEditMesssage};
    ownMessage("plain", ChatMessageStatusSent);
    ASSERT_TRUE(editRequest(loaded("plain"), "changed")->getSuccess());
    EXPECT_TRUE(sql("SELECT ver FROM edited_message_content WHERE messageid = 'plain';").empty());
}

// The edit's own row holds the new text: it goes when the message goes or loses its content,
// and stays while the content is kept.
TEST_F(ChatEdits, AnEditsTextGoesWithItsMessage) {
    struct Case {
        std::string name;
        std::set<Feature> features;
        bool expire;
        bool textStays;
    };
    // The edit feature is missing from the table because the loop switches it on for every case
    // before adding these. In the last case the message is the user's own, so it is overwritten on
    // expiry only because sent messages are set to expire too.
    const std::vector<Case> cases = {
        {"deleted", {FeatureAllowDeleteMesssage}, false, false},
        {"deleted, its entry kept",
         {FeatureAllowDeleteMesssage, FeatureKeepDeletedMessageEntryInMessageList},
         false,
         false},
        {"deleted, its content kept",
         {FeatureAllowDeleteMesssage, FeatureKeepDeletedMessageContentForArchive},
         false,
         true},
        {"expired", {FeatureAlsoExpireSentMessages}, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "m" + std::to_string(++n);
        // The text includes the id, for example "edited words m2", so the count at the end of a
        // round cannot pick up rows that another round has kept.
        const std::string newText = "edited words " + id;
        ownMessage(id, ChatMessageStatusDelivered, "g-" + id);
        features = {FeatureAllowEditMesssage};
        ASSERT_TRUE(editRequest(loaded(id), newText)->getSuccess());
        features.insert(c.features.begin(), c.features.end());
        if (c.expire) {
            // One second after the epoch lies in the past for any real clock, so the forced check
            // treats the message as expired. The assertion after it makes sure the expiry took
            // place before the edit's row is examined.
            setColumn(id, "visible_not_after", std::int64_t{1000});
            chat->checkExpiry(true);
            ASSERT_EQ(text(id, "content"), "OVERWRITTEN");
        } else {
            ASSERT_TRUE(deleteRequest(loaded(id))->getSuccess());
        }
        // Two rows hold the new text after an edit: the edited message and the control message
        // that announces it. Both must keep it or both must lose it, so the count is 2 or 0, and 1
        // would mean that one of them was missed.
        EXPECT_EQ(sql("SELECT id FROM messages WHERE content = ?;", {newText}).size(), c.textStays ? 2u : 0u);
    }
}

// ---- Reactions ----

TEST_F(ChatEdits, TogglingAnEmojiTwiceStoresAnAddAndThenARemove) {
    annMessage("theirs", "g-theirs");
    for (int i = 0; i < 2; ++i) {
        // The target is loaded anew for each toggle, so the second request works on a message
        // whose stored reaction can be seen. The same request then leads to a removal and not to a
        // second add.
        dispatch(std::make_shared<ToggleEmojiReactionReq>(loaded("theirs"), "+1"));
    }
    const auto added = ofType(kReactionAdded);
    const auto removed = ofType(kReactionRemoved);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(removed.size(), 1u);
    // Add and remove have the same content, target, status and sender; only the type of the row
    // tells them apart.
    for (const auto& control : {added[0], removed[0]}) {
        EXPECT_EQ(control.getText("content"), "+1");
        EXPECT_EQ(control.getText("replyid"), "theirs");
        EXPECT_EQ(control.getInt("status"), ChatMessageStatusPending);
        EXPECT_EQ(control.getText("userid"), "me@example.org");
    }
    const auto answers = events->of<ToggleEmojiReactionResp>();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]->getEmoji(), "+1");
    ASSERT_NE(answers[0]->getMessage(), nullptr);
    EXPECT_EQ(answers[0]->getMessage()->getReactions().size(), 1u);
}

// Goes through a reaction's arrival in steps: target not stored, target in another room, valid,
// repeated, and colliding with a foreign message. The first argument is the reaction's own global
// id, the third that of its target, and the flag after the sender says whether the reaction is
// added or removed.
TEST_F(ChatEdits, AReceivedReactionIsStoredOnlyForAStoredTargetOfItsRoom) {
    storeRoom({.id = "r2"});
    annMessage("target", "g-target");
    annMessage("elsewhere", "g-elsewhere", 0, "r2");
    chat->onReactionReceived("g-early", "+1", "g-later", "r1", ann(), true, true);
    EXPECT_TRUE(log.mentions("Received emoji reaction, but did not have the original message"));
    // The target exists but lies in r2, while the report names r1. Finding the global id is
    // therefore not enough; the rooms have to match as well.
    chat->onReactionReceived("g-wrong-room", "+1", "g-elsewhere", "r1", ann(), true, true);
    EXPECT_TRUE(ofType(kReactionAdded).empty());
    EXPECT_TRUE(events->of<EmojiReactionReceived>().empty());

    chat->onReactionReceived("g-r", "+1", "g-target", "r1", ann(), true, true);
    auto added = ofType(kReactionAdded);
    ASSERT_EQ(added.size(), 1u);
    const std::string id = added[0].getText("id");
    EXPECT_EQ(added[0].getText("replyid"), "target");
    EXPECT_EQ(added[0].getText("userid"), "ann@example.org");
    EXPECT_EQ(added[0].getInt("status"), ChatMessageStatusReceived);
    ASSERT_EQ(events->of<EmojiReactionReceived>().size(), 1u);
    // The event is not marked as known because no row had the global id g-r before. The repeat
    // further down must set the mark.
    EXPECT_FALSE(events->of<EmojiReactionReceived>()[0]->getKnown());
    EXPECT_EQ(events->of<EmojiReactionReceived>()[0]->getMessage()->getMessageId(), "target");

    // The same control message again, now as a removal, replaces the stored copy.
    const std::int64_t sent = column(id, "sent");
    // The global id g-r leads back to the row stored before. Its type changes from 6 to 8, while
    // its id and sent time stay, so a repeat neither adds a row nor moves the reaction in time.
    chat->onReactionReceived("g-r", "+1", "g-target", "r1", ann(), false, true);
    EXPECT_TRUE(ofType(kReactionAdded).empty());
    ASSERT_EQ(ofType(kReactionRemoved).size(), 1u);
    EXPECT_EQ(ofType(kReactionRemoved)[0].getText("id"), id);
    EXPECT_EQ(column(id, "sent"), sent);
    ASSERT_EQ(events->of<EmojiReactionReceived>().size(), 2u);
    EXPECT_TRUE(events->of<EmojiReactionReceived>()[1]->getKnown());

    // A reaction whose id is that of somebody else's message never overwrites it.
    chat->onReactionReceived("g-target", "+1", "g-target", "r1", bob(), true, true);
    EXPECT_EQ(column("target", "type"), 0);
    EXPECT_EQ(events->of<EmojiReactionReceived>().size(), 2u);
}

// Storing and announcing are separate decisions: the reaction gets its row in either case, and the
// capability decides only about the event.
TEST_F(ChatEdits, AReactionToAnUndecryptableMessageIsStoredSilentlyUnlessTheApplicationShowsThem) {
    storeMessage({.id = "locked", .status = ChatMessageStatusReceived, .type = 7});
    db->setMessageGlobalId("g-locked", "locked");
    chat->onReactionReceived("g-1", "+1", "g-locked", "r1", ann(), true, true);
    EXPECT_EQ(ofType(kReactionAdded).size(), 1u);
    EXPECT_TRUE(events->of<EmojiReactionReceived>().empty());
    // The changed answer applies from here on. One event in total then means that the second
    // reaction was announced and the first, stored silently, was not announced afterwards.
    ON_CALL(*engine, hasCapability(NOT_DECRYPTABLE)).WillByDefault(::testing::Return(true));
    chat->onReactionReceived("g-2", "+1", "g-locked", "r1", ann(), true, true);
    EXPECT_EQ(events->of<EmojiReactionReceived>().size(), 1u);
}

// ---- Deletions and edits from other devices ----

TEST_F(ChatEdits, AReceivedEditOrDeletionChangesOnlyANormalMessageOfItsAuthorInItsRoom) {
    storeRoom({.id = "r2"});
    db->addUserToRoom("bob@example.org", "r2", 0);
    annMessage("target", "g-target");
    annMessage("reaction", "g-reaction", kReactionAdded);
    struct Case {
        std::string name;
        std::shared_ptr<Participant> sender;
        std::string roomId;
        std::string targetGlobalId;
    };
    // Each entry breaks a single condition: sender, room, kind of target or presence of a sender.
    // The reaction row comes from ann and lies in r1, so nothing but its type speaks against it.
    const std::vector<Case> forged = {
        {"another member", bob(), "r1", "g-target"},
        {"from another room", ann(), "r2", "g-target"},
        {"not a normal message", ann(), "r1", "g-reaction"},
        {"no sender", nullptr, "r1", "g-target"},
    };
    for (const auto& c : forged) {
        // The valid reports further down use the same control ids, g-edit and g-delete. They still
        // have to work, so a refused report must not use up its id.
        chat->onMessageEditReceived("g-edit", c.targetGlobalId, "forged", c.roomId, c.sender, true);
        chat->onMessageDeleteReceived("g-delete", c.targetGlobalId, c.roomId, c.sender, true);
        EXPECT_EQ(text("target", "content"), "text") << c.name;
        EXPECT_EQ(column("target", "status"), ChatMessageStatusReceived) << c.name;
        EXPECT_EQ(column("reaction", "status"), ChatMessageStatusReceived) << c.name;
        EXPECT_EQ(text("reaction", "content"), "text") << c.name;
    }
    EXPECT_TRUE(events->of<RoomMessageEdited>().empty());
    EXPECT_TRUE(events->of<RoomMessageDeleted>().empty());

    chat->onMessageEditReceived("g-edit", "g-target", "changed", "r1", ann(), true);
    EXPECT_EQ(text("target", "content"), "changed");
    EXPECT_FALSE(isNull("target", "edited"));
    ASSERT_EQ(events->of<RoomMessageEdited>().size(), 1u);
    EXPECT_EQ(events->of<RoomMessageEdited>()[0]->getMessage()->getMessageText(), "changed");
    // No message with the control id g-edit had been stored as a placeholder, so there was nothing
    // to remove.
    EXPECT_FALSE(events->of<RoomMessageEdited>()[0]->getRemoved());

    // Has to follow the edit, since a deletion without a keep feature removes the row that the
    // edit's checks read.
    chat->onMessageDeleteReceived("g-delete", "g-target", "r1", ann(), true);
    EXPECT_TRUE(row("target").empty()) << "neither keep feature is on";
    ASSERT_EQ(events->of<RoomMessageDeleted>().size(), 1u);
    EXPECT_EQ(events->of<RoomMessageDeleted>()[0]->getMessageId(), "target");
    EXPECT_EQ(events->of<RoomMessageDeleted>()[0]->getRoom()->getRoomId(), "r1");
    EXPECT_TRUE(ofType(kDeletion).empty()) << "a received deletion is applied, not stored";
}

// With an unknown target the handler has no message from which to go on: it logs a warning and
// changes nothing, and no event reaches the application.
TEST_F(ChatEdits, AnEditOrDeletionForAMessageNotStoredIsDroppedWithItsWarning) {
    chat->onMessageDeleteReceived("g-delete", "g-unknown", "r1", ann(), true);
    chat->onMessageEditReceived("g-edit", "g-unknown", "new", "r1", ann(), true);
    EXPECT_TRUE(log.mentions("Did not find room for deleted message"));
    EXPECT_TRUE(log.mentions("Did not find room for edited message"));
    EXPECT_TRUE(events->of<RoomMessageDeleted>().empty());
    EXPECT_TRUE(events->of<RoomMessageEdited>().empty());
}

TEST_F(ChatEdits, AControlMessageThatFirstFailedToDecryptRemovesItsPlaceholder) {
    annMessage("edited", "g-edited");
    annMessage("deleted", "g-deleted");
    for (const char* control : {"g-edit", "g-delete", "g-orphan"}) {
        chat->onMessageReceived("r1", "ann@example.org", "", 5000, {}, nullptr, control, "", false, 1);
    }
    ASSERT_EQ(messageCount(), 5u);
    chat->onMessageEditReceived("g-edit", "g-edited", "new", "r1", ann(), true);
    chat->onMessageDeleteReceived("g-delete", "g-deleted", "r1", ann(), true);
    ASSERT_EQ(events->of<RoomMessageEdited>().size(), 1u);
    EXPECT_TRUE(events->of<RoomMessageEdited>()[0]->getRemoved());
    ASSERT_EQ(events->of<RoomMessageDeleted>().size(), 1u);
    EXPECT_TRUE(events->of<RoomMessageDeleted>()[0]->getRemoved());
    // A placeholder goes even when its target is unknown.
    chat->onMessageDeleteReceived("g-orphan", "g-unknown", "r1", ann(), true);
    // Of the five rows the edit removes one placeholder, the deletion removes one placeholder and
    // its target, and the orphan removes the last placeholder: 5 - 1 - 2 - 1 = 1.
    EXPECT_EQ(messageCount(), 1u) << "only the edited message is left";
    EXPECT_EQ(text("edited", "content"), "new");
}

} // namespace
} // namespace vantorel::test
