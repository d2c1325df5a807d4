// Edits, deletions and emoji reactions: the user's requests, which change the stored message at
// once and leave a control message for the send pass, the same changes arriving from other
// devices, and the local deletion routines that the other chat passes share.

#include "communication-sdk/Attachment.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "db/StoredMessageKind.h"
#include "handlers/chat/ChatHandler.h"
#include "messenger/MessengerImpl.h"
#include "misc/Uuid.h"
#include "misc/log.h"

#include <algorithm>

namespace vantorel {

namespace {

// A request from the user is checked first, then stored as a pending control message, and
// triggerPoll is called once the local change is made. Changes from other devices go through the
// same deleteMessageLocally and applyEdit, but only after changeableTarget has matched room and
// author, and they store no control message. Reactions work differently: each is a message row of
// its own that names its target as the message replied to, and the target's row is not changed. A
// refused request is still answered, while a refused incoming change is logged and dropped without
// an event.
bool isKept(const Attachment& attachment, const std::vector<std::shared_ptr<Attachment>>& keep) {
    return std::any_of(keep.begin(), keep.end(), [&](const auto& other) {
        return other && other->getAttachmentId() == attachment.getAttachmentId();
    });
}

// A missing participant gives an empty id, which onReactionReceived and changeableTarget refuse
// before they compare it with a stored author.
std::string idOf(const std::shared_ptr<Participant>& participant) {
    return participant ? participant->getId() : std::string();
}

} // namespace

// The engine is held weakly. Once it is gone every feature counts as off, so the deletion and edit
// requests are refused and a local deletion removes the whole row.
bool ChatHandler::isFeatureOn(int feature) {
    const auto engine = engine_.lock();
    return engine && engine->isFeatureEnabled(static_cast<Feature>(feature));
}

// ---- The user's requests ----

void ChatHandler::handleRoomDeleteMessageRequest(const std::shared_ptr<RoomDeleteMessageReq>& request) {
    const auto refuse = [&](const char* refusal, const std::shared_ptr<Room>& room) {
        VLOG_WARNING("%s", refusal);
        send(std::make_shared<RoomDeleteMessageResp>(request, room, false));
    };
    const auto requested = request->getMessage();
    // Only the id is taken from the caller's object. The checks below run on the stored message,
    // whose sender and room cannot be out of date in the caller's hands.
    const auto message = requested ? getNormalMessage(requested->getMessageId(), true) : nullptr;
    if (!message) {
        return refuse("Could not find message to delete", nullptr);
    }
    if (!isFeatureOn(FeatureAllowDeleteMesssage)) {
        return refuse("Trying to delete a message, which is not permitted by a feature flag", nullptr);
    }
    if (!message->isSentByMe()) {
        return refuse("Trying to delete a message, which is not sent by me. This is not possible.", nullptr);
    }
    // A room that cannot be loaded cannot promise that its members understand a deletion.
    const auto room = message->getRoom();
    if (!room || !room->canDeleteMessages()) {
        return refuse(
            "Trying to delete a message, but not all participants support this feature. This is not "
            "possible.",
            room);
    }
    // The target's global id travels as the content and no reply id is set, so the control message
    // does not depend on the local row, which the next call may remove altogether.
    storeControlMessage(room->getRoomId(), kDeletionType, message->getGlobalId(), kPlainFormat, "");
    deleteMessageLocally(message->getMessageId());
    triggerPoll();
    reloadRoom(room);
    // The deleted message may have been the one that set the next due time, so both times are read
    // again.
    setExpiryTimes();
    send(std::make_shared<RoomDeleteMessageResp>(request, room, true));
}

void ChatHandler::handleRoomEditMessageRequest(const std::shared_ptr<RoomEditMessageReq>& request) {
    const auto requested = request->getMessage();
    // The message is loaded twice: here for the checks, and again after the edit so that the
    // response carries the new text.
    auto message = requested ? getNormalMessage(requested->getMessageId(), true) : nullptr;
    const auto room = message ? message->getRoom() : nullptr;
    const std::string& text = request->getNewText();
    const std::string refusal = editRefusal(message, room, text);
    if (!refusal.empty()) {
        VLOG_WARNING("%s", refusal.c_str());
        // When the message is not stored, the caller's own object goes back with the refusal.
        send(std::make_shared<RoomEditMessageResp>(request, room, message ? message : requested, false));
        return;
    }
    const std::string id = message->getMessageId();
    // Unlike a deletion, an edit needs the content for the new text, so the target is named by its
    // local id in the reply column. The original's format is kept.
    storeControlMessage(room->getRoomId(), kEditType, text, message->getFormat(), id);
    applyEdit(id, text);
    message = getNormalMessage(id, true);
    triggerPoll();
    reloadRoom(room);
    send(std::make_shared<RoomEditMessageResp>(request, room, message, true));
}

// Returns the reason to refuse, or an empty string when the edit may go ahead. The caller
// dereferences message and room after an empty result, so both must have been found by then.
std::string ChatHandler::editRefusal(const std::shared_ptr<MessageNormal>& message,
                                     const std::shared_ptr<Room>& room, const std::string& text) {
    if (!isFeatureOn(FeatureAllowEditMesssage)) {
        return "Trying to edit a message, where it is not permitted be a feature flag";
    }
    if (!room) {
        return "Trying to edit a message, where the room cannot be found.";
    }
    if (!message) {
        return "Trying to edit a message, which cannot be found in the database.";
    }
    // The edit window is the application's to apply before it offers editing.
    if (!message->isEditable(true)) {
        return "Trying to edit a message, which cannot be edited.";
    }
    if (text.empty()) {
        return "Trying to edit a message, but with an empty string. This is not possible.";
    }
    return {};
}

void ChatHandler::handleToggleEmojiReactionRequest(const std::shared_ptr<ToggleEmojiReactionReq>& request) {
    const auto requested = request->getMessage();
    const std::string& emoji = request->getEmoji();
    const auto target = requested ? getNormalMessage(requested->getMessageId(), false) : nullptr;
    if (!target) {
        VLOG_WARNING("Emoji reaction for a message that is not stored: nothing to toggle");
        send(std::make_shared<ToggleEmojiReactionResp>(request, requested, emoji));
        return;
    }
    const std::string id = target->getMessageId();
    // The direction follows from what is stored: if the user's reaction with this emoji is already
    // on the message a removal is stored, otherwise an addition. In both cases a new row is
    // inserted, and the row of the earlier reaction is not touched here.
    const int type = hasOwnReaction(id, emoji) ? kReactionRemovedType : kReactionAddedType;
    storeControlMessage(target->getRoomId(), type, emoji, kPlainFormat, id);
    triggerPoll();
    // The target is loaded again after the insert, so that the response can show the change.
    send(std::make_shared<ToggleEmojiReactionResp>(request, getNormalMessage(id, false), emoji));
}

// Emoji and participant must both match. Another user's identical emoji does not count, nor does a
// different emoji of the user's own, so toggling one leaves the others alone.
bool ChatHandler::hasOwnReaction(const std::string& messageId, const std::string& emoji) {
    const auto message = getNormalMessage(messageId, false);
    if (!message) {
        return false;
    }
    const std::string own = ownUserId();
    const auto reactions = message->getReactions();
    return std::any_of(reactions.begin(), reactions.end(), [&](const auto& reaction) {
        return reaction && reaction->getEmoji() == emoji && idOf(reaction->getParticipant()) == own;
    });
}

// A control message is a row of the user's own with status Pending, and its type tells how the
// content is to be read: the target's global id for a deletion, the new text for an edit, the
// emoji for a reaction. Returns the id of the new row.
std::string ChatHandler::storeControlMessage(const std::string& roomId, int type, const std::string& content,
                                             int format, const std::string& replyId) {
    const auto db = database();
    const std::string id = Uuid::generate().toString();
    db->insertMessage(id, roomId, ownUserId(), content, ChatMessageStatusPending, type, format);
    if (!replyId.empty()) {
        // The message replied to comes first and the row to change second. Both are plain strings,
        // so the compiler does not notice a swap.
        db->setMessageReplyId(replyId, id);
    }
    return id;
}

// ---- Local changes ----

void ChatHandler::deleteMessage(const std::string& messageId,
                                const std::vector<std::shared_ptr<Attachment>>& keep) {
    VLOG(1, "ChatHandler::deleteMessage(%s)", messageId.c_str());
    // The attachments have to be loaded before the row goes, because they name the files to
    // delete. If the message cannot be loaded, nothing is removed.
    const auto message = getNormalMessage(messageId, true);
    if (!message) {
        return;
    }
    for (const auto& attachment : message->getAttachments(true)) {
        // Attachments are compared by id, not by object. With A and B stored and B in the list to
        // keep, only A's files are deleted; this is how a draft saved again holds on to the files
        // it still carries.
        if (attachment && !isKept(*attachment, keep)) {
            deleteAttachmentFiles(*attachment);
        }
    }
    database()->deleteMessageEdits(messageId);
    database()->deleteMessage(messageId);
}

// Two features choose what remains. With both off, the row and its files go. With keepContent on,
// the text and the earlier edits stay and the row becomes Deleted. With only keepEntry on, the row
// stays as Deleted, but its text is overwritten and its attachment rows and edits are removed.
void ChatHandler::deleteMessageLocally(const std::string& messageId) {
    const bool keepEntry = isFeatureOn(FeatureKeepDeletedMessageEntryInMessageList);
    const bool keepContent = isFeatureOn(FeatureKeepDeletedMessageContentForArchive);
    if (!keepEntry && !keepContent) {
        deleteMessage(messageId, {});
        return;
    }
    const auto db = database();
    if (const auto message = getNormalMessage(messageId, true)) {
        for (const auto& attachment : message->getAttachments(true)) {
            markAttachmentAsDeleted(attachment, keepContent);
        }
        if (!keepContent) {
            db->deleteMessageAttachments(messageId);
        }
    }
    db->setMessageStatus(ChatMessageStatusDeleted, messageId);
    // The row can outlive the deletion, so its unread state is ended here instead of being left
    // for the user to clear.
    db->markMessageRead(messageId);
    if (!keepContent) {
        db->deleteMessageEdits(messageId);
        db->setMessageContent(kOverwritten, messageId);
        // Expiry writes the same content and the same lock value, so a row emptied by either route
        // looks alike in these two columns.
        db->setMessageVisibleDurationLocked(kOverwrittenLock, messageId);
    }
}

// The room must not be null. Drafts go through deleteMessage and not deleteMessageLocally, so the
// features that keep deleted messages do not apply to them. The flag is cleared on the caller's
// object, and a caller that stores a new draft afterwards has to set it again.
void ChatHandler::deleteDrafts(const std::shared_ptr<Room>& room,
                               const std::vector<std::shared_ptr<Attachment>>& keep) {
    for (const auto& row : database()->getRoomMessagesByStatus(ChatMessageStatusDraft, room->getRoomId())) {
        deleteMessage(row.getText("id"), keep);
    }
    room->setHasDraft(false);
}

void ChatHandler::applyEdit(const std::string& messageId, const std::string& text) {
    const auto db = database();
    // Archiving must come before the new text is written. If "Helo" is edited to "Hello", the
    // archive has to read the row while it still says "Helo".
    if (isFeatureOn(FeatureKeepEditedMessageContentForArchive)) {
        db->archiveMessageContent(messageId);
    }
    db->setMessageContent(text, messageId);
    db->setMessageEdited(messageId);
}

// ---- Changes arriving from other devices ----

void ChatHandler::onReactionReceived(std::string globalId, std::string emoji, std::string targetGlobalId,
                                     std::string roomId, std::shared_ptr<Participant> sender, bool added,
                                     bool) {
    const std::string senderId = idOf(sender);
    VLOG(1, "Received emoji reaction %s for message %s from %s", globalId.c_str(), targetGlobalId.c_str(),
         senderId.c_str());
    const auto db = database();
    if (!db || senderId.empty()) {
        VLOG_WARNING("Emoji reaction %s without sender or database: ignored", globalId.c_str());
        return;
    }
    // These values serve a reaction that arrives for the first time. If a row with the same global
    // id exists, its id and sent time replace them below, so a repeated copy keeps its original
    // time.
    std::string localId = Uuid::generate().toString();
    int64_t sent = now();
    bool replaced = false;
    const std::string earlierId =
        globalId.empty() ? std::string() : getFirstRowText(db->getMessageByGlobalId(globalId), "messageid");
    if (!earlierId.empty()) {
        const DatabaseResult earlier = db->getMessage(earlierId);
        // Only the sender's own earlier copy in the same room may be replaced.
        if (getFirstRowText(earlier, "roomid") != roomId || getFirstRowText(earlier, "userid") != senderId) {
            VLOG_WARNING("Emoji reaction %s does not match the message stored under its id: ignored",
                         globalId.c_str());
            return;
        }
        // Reusing the id makes the insert below replace the earlier row instead of adding a second
        // one.
        localId = earlierId;
        sent = getFirstRowInt(earlier, "sent");
        replaced = true;
    }
    const std::string targetId = targetGlobalId.empty()
                                     ? std::string()
                                     : getFirstRowText(db->getMessageByGlobalId(targetGlobalId), "messageid");
    if (targetId.empty()) {
        VLOG_WARNING("Received emoji reaction, but did not have the original message");
        return;
    }
    // This is the last check before the first write, so an ignored reaction leaves no row behind.
    if (getFirstRowText(db->getMessage(targetId), "roomid") != roomId) {
        VLOG_WARNING("Received emoji reaction for message %s of another room: ignored",
                     targetGlobalId.c_str());
        return;
    }
    // A removal is stored as a row of its own type; the row of the addition is not deleted here.
    db->insertOrReplaceMessage(localId, roomId, senderId, emoji, ChatMessageStatusReceived,
                               added ? kReactionAddedType : kReactionRemovedType, sent, kPlainFormat);
    db->setMessageGlobalId(globalId, localId);
    db->setMessageReplyId(targetId, localId);
    const auto target = getNormalMessage(targetId, false);
    const auto engine = engine_.lock();
    // The reaction is stored by now and only the event is held back. For a target that is not
    // decryptable, the event goes out only if the engine still exists and has the NOT_DECRYPTABLE
    // capability.
    if (!target || (!target->isDecryptable() && !(engine && engine->hasCapability(NOT_DECRYPTABLE)))) {
        return;
    }
    send(std::make_shared<EmojiReactionReceived>(target, getRoom(roomId), emoji, sender, replaced));
}

void ChatHandler::onMessageDeleteReceived(std::string globalId, std::string targetGlobalId,
                                          std::string roomId, std::shared_ptr<Participant> sender, bool) {
    VLOG(1, "ChatHandler::onMessageDeleteReceived for %s", targetGlobalId.c_str());
    // An earlier, unreadable copy of this control message may have been stored as a placeholder.
    // It is removed before the target is checked, so it goes even when the deletion itself is then
    // ignored.
    const bool replaced = removeControlPlaceholder(globalId, roomId, sender);
    // The room is found through the target's global id, so this has to happen while the target's
    // row still exists.
    const auto room = getRoomByGlobalId(targetGlobalId);
    if (!room) {
        VLOG_WARNING("Did not find room for deleted message");
        return;
    }
    const auto target = changeableTarget(targetGlobalId, roomId, sender, "deletion");
    if (!target) {
        return;
    }
    const std::string id = target->getMessageId();
    deleteMessageLocally(id);
    reloadRoom(room);
    setExpiryTimes();
    send(std::make_shared<RoomMessageDeleted>(room, id, replaced));
}

void ChatHandler::onMessageEditReceived(std::string globalId, std::string targetGlobalId, std::string newText,
                                        std::string roomId, std::shared_ptr<Participant> sender, bool) {
    VLOG(1, "ChatHandler::onMessageEditReceived for %s", targetGlobalId.c_str());
    const bool replaced = removeControlPlaceholder(globalId, roomId, sender);
    const auto room = getRoomByGlobalId(targetGlobalId);
    if (!room) {
        VLOG_WARNING("Did not find room for edited message");
        return;
    }
    const auto target = changeableTarget(targetGlobalId, roomId, sender, "edit");
    if (!target) {
        return;
    }
    const std::string id = target->getMessageId();
    // This is the same change as for the user's own edit, but without a control message, so the
    // edit is not sent out again.
    applyEdit(id, newText);
    reloadRoom(room);
    // If the message cannot be loaded again, the edit stays stored and only the event is left out.
    if (const auto edited = getNormalMessage(id, true)) {
        send(std::make_shared<RoomMessageEdited>(room, edited, replaced));
    }
}

// Returns true only if a placeholder was deleted, which the callers pass on in their event. A
// decryptable message under this id is no placeholder and stays.
bool ChatHandler::removeControlPlaceholder(const std::string& globalId, const std::string& roomId,
                                           const std::shared_ptr<Participant>& sender) {
    const auto stored = getMessageByGlobalId(globalId);
    if (!stored || stored->isDecryptable()) {
        return false;
    }
    const std::string id = stored->getMessageId();
    // The room and the author are compared as the database holds them, with the same two columns
    // that changeableTarget checks.
    const DatabaseResult row = database()->getMessage(id);
    if (getFirstRowText(row, "roomid") != roomId || getFirstRowText(row, "userid") != idOf(sender)) {
        VLOG_WARNING(
            "Control message %s does not match the sender or room of its placeholder: placeholder kept",
            globalId.c_str());
        return false;
    }
    database()->deleteMessage(id);
    return true;
}

// Returns the stored message only if it is a normal one, belongs to the given room and was written
// by the sender. An edit from B for a message by A therefore gives null, and the caller stops. The
// last parameter only words the log.
std::shared_ptr<MessageNormal> ChatHandler::changeableTarget(const std::string& targetGlobalId,
                                                             const std::string& roomId,
                                                             const std::shared_ptr<Participant>& sender,
                                                             const char* what) {
    const auto target = getMessageByGlobalId(targetGlobalId);
    // The status has to be tested as well as the type: deleteMessageLocally can leave a row whose
    // type is unchanged, and an edit would put text back into a deleted message.
    if (!target || target->getMessageType() != kNormalType ||
        target->getStatus() == ChatMessageStatusDeleted) {
        VLOG_WARNING("Received %s for message %s, which is not a normal message: ignored", what,
                     targetGlobalId.c_str());
        return nullptr;
    }
    const DatabaseResult row = database()->getMessage(target->getMessageId());
    if (getFirstRowText(row, "roomid") != roomId) {
        VLOG_WARNING("Received %s for message %s from another room: ignored", what, targetGlobalId.c_str());
        return nullptr;
    }
    const std::string senderId = idOf(sender);
    if (senderId.empty() || getFirstRowText(row, "userid") != senderId) {
        VLOG_WARNING("Received %s for message %s from %s, who did not write it: ignored", what,
                     targetGlobalId.c_str(), senderId.c_str());
        return nullptr;
    }
    return target;
}

} // namespace vantorel
