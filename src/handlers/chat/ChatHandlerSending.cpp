// Sending: the send request, the poll passes that create rooms, send pending messages and
// resend failed ones, and the transport's delivery reports for own messages.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "db/StoredMessageKind.h"
#include "db/Transaction.h"
#include "handlers/markdown/MarkdownParser.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "transports/TransportBase.h"

#include <algorithm>
#include <random>

namespace vantorel {

namespace {

// The number of failures at which a message is given up: after the first to the fourth,
// onMessageSendFailed puts it back to pending, and with the fifth it becomes ErrorSent. The same
// limit goes to the query for resends.
constexpr int kRetryLimit = 5;
// In milliseconds, like now(). It is both the pause after a failed send and the age a participant
// info must exceed before it goes out.
constexpr int64_t kWaitMs = 10000;
constexpr int kAttachmentTransferDone = 3;
// An attachment in this state no longer counts as content: a message with no text and nothing but
// such attachments is not sent.
constexpr int kAttachmentTransferFailed = 5;
constexpr int kMarkdownFormat = 2;

// A status that a delivery report must not change: the message is a draft or was deleted.
bool isWithdrawn(int status) {
    return status == ChatMessageStatusDraft || status == ChatMessageStatusDeleted;
}

// Seconds a member device must have been in the room before a message goes out: 2 to 9,
// drawn anew for each look, so that first sends after members join are spread.
int32_t minimumJoinAge() {
    // One generator per thread, seeded once: each draw changes its state, so sharing it between
    // threads would need a lock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return 2 + static_cast<int32_t>(generator() % 8);
}

// Shared by two places that must agree: sendNormalMessage asks whether a message has anything to
// send, and onMessageDelivered marks the same attachments as transferred. An attachment of size 0
// does not count in either.
bool isSendableAttachment(const Attachment& attachment) {
    return attachment.getStatus() != kAttachmentTransferFailed && attachment.getSize() > 0;
}

} // namespace

// ---- The send request ----

void ChatHandler::handleRoomSendMessageRequest(const std::shared_ptr<RoomSendMessageReq>& request) {
    // Checks the message, turns it from a draft into a stored pending one and leaves the sending
    // to the poll. The response therefore tells that the message was accepted, not that it was
    // sent. Each way out answers the request exactly once.
    const auto requestRoom = request->getRoom();
    const auto message = request->getMessage();
    if (!requestRoom || !message) {
        const std::string refusal = "Trying to send a message without a room or message";
        VLOG_ERROR("%s", refusal.c_str());
        send(std::make_shared<RoomSendMessageResp>(request, requestRoom, refusal));
        return;
    }
    // The stored room is preferred, since the caller's copy may be out of date. When none is
    // stored the caller's room stands in, so that the checks and the response have one;
    // sendRefusal is told which case it is.
    auto room = getRoom(requestRoom->getRoomId());
    const bool stored = room != nullptr;
    if (!room) {
        room = requestRoom;
    }
    const std::string refusal = sendRefusal(*room, stored, *requestRoom, *message);
    const auto notBefore = message->getVisibleNotBefore();
    if (notBefore && notBefore->getMilliseconds() < now()) {
        // A start time that has already passed no longer delays anything, so it is dropped and not
        // stored with the message.
        message->setVisibleNotBefore(nullptr);
    }
    if (!refusal.empty()) {
        VLOG_ERROR("%s", refusal.c_str());
        send(std::make_shared<RoomSendMessageResp>(request, room, refusal));
        return;
    }
    // The count is raised on both objects, because the caller may go on using the room it passed
    // in.
    const int count = room->getMessageCount() + 1;
    room->setMessageCount(count);
    requestRoom->setMessageCount(count);
    // The draft this message was made from goes, with the files of the attachments that the
    // message no longer carries.
    deleteMessage(message->getMessageId(), message->getAttachments(true));
    // Comes after the deletion of the draft, because the new row is inserted under the same
    // message id.
    storeMessageInRoom(room, message, ChatMessageStatusPending);
    triggerPoll();
    reloadRoom(room);
    requestRoom->setHasDraft(room->hasDraft());
    send(std::make_shared<RoomSendMessageResp>(request, room));
    // Called once the message is stored, as it may bring visibility times of its own.
    setExpiryTimes();
}

// Returns the text of the first reason against sending, or an empty string when there is none. It
// changes nothing, so the caller can still answer with the message and room as they came. The
// database must be set.
std::string ChatHandler::sendRefusal(const Room& room, bool roomStored, const Room& requestRoom,
                                     const MessageNormal& message) {
    if (room.getSendState() == 2) {
        return "Trying to send a message in a room where you are no longer a member";
    }
    if (room.getParticipants().empty()) {
        return "Trying to send a message in a room with no participants";
    }
    const std::string text = message.getMessageText();
    // Markdown can have characters and still show nothing, so its plain text decides; plain
    // messages are judged by the text itself. Blank text is refused only when there are no
    // attachments either.
    const bool blank = text.empty() || (message.getFormat() == kMarkdownFormat && MarkdownParser().toPlainText(text).empty());
    if (!message.hasAttachments(true) && blank) {
        return "Trying to send an empty message (no text or attachments)";
    }
    if (message.getStatus() != ChatMessageStatusUnknown && message.getStatus() != ChatMessageStatusDraft) {
        return std::string("Trying to send a message with an illegal status (should be Unknown or Draft, but was ") +
               chatMessageStatusToString(message.getStatus()) + ")";
    }
    // A room that is not stored but has a server id was once in the transport and has since been
    // removed here. Without a server id it may simply be new, and is let through.
    if (!roomStored && !requestRoom.getServerRoomId().empty()) {
        return "Trying to send in a deleted room";
    }
    const auto notAfter = message.getVisibleNotAfter();
    if (notAfter && notAfter->getMilliseconds() < now()) {
        return "Trying to send a message with NotVisibleAfterTime in the past";
    }
    // Only an unknown id or a stored draft may pass. The request handler deletes the row under
    // this id next, so a message already sent would otherwise be removed and sent a second time.
    const DatabaseResult stored = database()->getMessage(message.getMessageId());
    if (!stored.empty() && stored.front().getInt("status") != ChatMessageStatusDraft) {
        return "Trying to send a message which has already been sent";
    }
    return {};
}

void ChatHandler::storeMessageInRoom(const std::shared_ptr<Room>& room, const std::shared_ptr<MessageNormal>& message,
                                     int status) {
    // Has to be set first, since storeMessage takes the room from the message.
    message->setRoomId(room->getRoomId());
    // The chat room of a team room does not exist yet, so the member list is queued along with the
    // first message; checkUnsentMessages picks it before the others.
    if (room->getStatus() == RoomStatusNotCreated && room->hasTeams()) {
        insertParticipantInfoMessage(room->getRoomId(), true);
    }
    // A room that deleteRoomInDatabase only hid comes back into view with its next message.
    unhideRoom(room);
    storeMessage(message, status);
}

// Writes the message in steps: the row first, then the attachments and the optional fields, which
// are all stored under the message's id and need the row to be there.
void ChatHandler::storeMessage(const std::shared_ptr<MessageNormal>& message, int status) {
    const auto db = database();
    const std::string& id = message->getMessageId();
    VLOG(1, "Setting message %s in room %s to %s. Format: %s", id.c_str(), message->getRoomId().c_str(),
         chatMessageStatusToString(status), message->getFormat() == 1 ? "Plaintext" : "Markdown");
    message->setDatabase(db);
    db->insertMessage(id, message->getRoomId(), ownUserId(), message->getMessageText(), status,
                      message->getMessageType(), message->getFormat());
    if (message->hasAttachments(true)) {
        VLOG(2, "Message has attachments");
        insertAttachments(message->getAttachments(true), id);
    } else {
        VLOG(2, "Message has NO attachments");
    }
    if (const auto notBefore = message->getVisibleNotBefore()) {
        db->setMessageVisibleNotBefore(notBefore->getMilliseconds(), id);
    }
    if (const auto notAfter = message->getVisibleNotAfter()) {
        db->setMessageVisibleNotAfter(notAfter->getMilliseconds(), id);
    }
    // A duration of 0 stands for no limit and is not written.
    if (message->getVisibleDuration() != 0) {
        db->setMessageVisibleDuration(message->getVisibleDuration(), id);
    }
    if (const auto replyTo = message->getReplyTo()) {
        db->setMessageReplyId(replyTo->getMessageId(), id);
    }
    // insertMessage is given no sent time, so the stored one is read back into the object;
    // onMessageDelivered and sendParticipantInfo later compare against that time.
    const DatabaseResult row = db->getMessage(id);
    message->setSent(getFirstRowInt(row, "sent"));
    message->setSenderToMe();
}

// ---- The poll passes ----

void ChatHandler::createPendingRooms() {
    // Creates a chat room only once there is something to send in it, so a room that was merely
    // opened stays local. Both the database and the transport must be set.
    const auto db = database();
    const DatabaseResult rooms = db->getNotCreatedRooms();
    VLOG(2, "Pending rooms found: %lu", static_cast<unsigned long>(rooms.size()));
    for (const auto& row : rooms) {
        const auto room = getRoom(row.getText("id"));
        if (!room) {
            continue;
        }
        bool unsent = !db->getRoomMessagesByStatus(ChatMessageStatusPending, room->getRoomId()).empty();
        // A team room is created even without a message of the user: the participant info inserted
        // here is then its first pending message.
        if (!unsent && room->hasTeams()) {
            insertParticipantInfoMessage(room->getRoomId(), true);
            unsent = true;
        }
        if (!unsent) {
            VLOG(2, "Room %s has no unsent messages", room->getRoomId().c_str());
            continue;
        }
        transport_->createChatRoom(room);
        // Takes the room out of the rooms to be created, so that the next poll does not ask for a
        // second chat room while the first is being made.
        db->setRoomStatus(RoomStatusCreationPending, room->getRoomId());
    }
}

// Goes through the pending messages but uses each only to find its room; checkUnsentMessages
// chooses what is sent. With A, B and C pending in one ready room, the first turn sends A, the
// second finds B at the front and the third C, so the order is kept.
void ChatHandler::sendPendingMessages() {
    const MessageList pending = getPendingMessages(true);
    if (pending.size() > 0) {
        VLOG(2, "Pending messages found: %lu", static_cast<unsigned long>(pending.size()));
    }
    for (int i = 0; i < pending.size(); ++i) {
        const auto& message = pending[i];
        const std::string roomId = message->getRoomId();
        const int status = getRoomStatus(roomId);
        if (status != RoomStatusCreated) {
            VLOG(1, "Room %s is not able to send. State = %d", roomId.c_str(), status);
            // The user has left, so the messages can no longer go out and are failed. In the other
            // statuses they stay pending, as the room may still become ready.
            if (status == RoomStatusNotMember) {
                markPendingMessagesErrorSent(roomId);
            }
            continue;
        }
        const auto room = getRoom(roomId);
        if (!room) {
            VLOG_WARNING("Pending message without room found.");
        } else if (!transport_->isRoomJoined(room)) {
            // No poll is requested here, because onRoomJoined triggers one.
            VLOG(2, "Room %s is not ready to send. It has not been joined yet.", roomId.c_str());
        } else if (transport_->isRoomSyncOngoing(room)) {
            VLOG(2, "Room sync (%s) is ongoing.", roomId.c_str());
            // The transport stops waiting for changes that the server never announces.
            requestPoll(1);
        } else if (transport_->checkLimeKeys(room, minimumJoinAge())) {
            checkUnsentMessages(room);
        } else {
            // The key check has not passed for the members yet, so the messages stay pending and
            // the room is looked at again at a later poll.
            requestPoll(1);
        }
    }
}

// Sends at most one message of the room per call. A message that has to wait also holds back the
// ones behind it, since the choice falls on the same one at each call until its status changes.
void ChatHandler::checkUnsentMessages(const std::shared_ptr<Room>& room) {
    const std::string& roomId = room->getRoomId();
    VLOG(2, "Check unsent messages for room %s", roomId.c_str());
    // Until the member list is confirmed as delivered, nothing else goes out in the room, not even
    // a message that is due.
    if (hasUndeliveredParticipantInfo(roomId)) {
        VLOG_WARNING("Not sending while we have undelivered participantInfo");
        return;
    }
    const DatabaseResult rows = database()->getRoomMessagesByStatus(ChatMessageStatusPending, roomId);
    if (rows.empty()) {
        VLOG(2, "No unsent messages found for room %s", roomId.c_str());
        return;
    }
    VLOG(1, "Unsent messages found: %lu", static_cast<unsigned long>(rows.size()));
    // A pending member list goes ahead of everything else.
    const auto info = std::find_if(rows.begin(), rows.end(),
                                   [](const auto& row) { return row.getInt("messagetype") == kParticipantInfoType; });
    const std::string id = (info != rows.end() ? *info : rows.front()).getText("id");
    VLOG(2, "Looking at message %s", id.c_str());
    // The value 0 means that there is no failure to wait for. After a failure at 50000 the message
    // still waits at 60000, because 50000 is not below 60000 - 10000, and goes out from 60001 on.
    const int64_t lastFailure = sendFailuresOf(id).lastTime;
    if (lastFailure != 0) {
        // A message that failed waits before it goes out again, and the room's later ones
        // wait behind it so that they keep their order.
        if (lastFailure >= now() - kWaitMs) {
            VLOG(2, "Message %s waits before it is sent again", id.c_str());
            requestPoll(1);
            return;
        }
        database()->clearMessageFailureTime(id);
    }
    const auto message = getMessage(id);
    if (!message) {
        return;
    }
    // Messages of another type are only logged and keep their pending status.
    const int type = message->getMessageType();
    if (isNormalKind(type)) {
        sendNormalMessage(room, message);
    } else if (type == kSubjectChangeType) {
        sendSubjectChange(room, message);
    } else if (type == kParticipantInfoType) {
        sendParticipantInfo(room, message);
    } else {
        VLOG_ERROR("Pending message found with wrong type");
    }
}

// Hands a message with content to the transport and fails one without. Failing it matters for the
// room: left pending, it would stay at the front and block the later messages.
void ChatHandler::sendNormalMessage(const std::shared_ptr<Room>& room, const std::shared_ptr<Message>& message) {
    const auto normal = std::dynamic_pointer_cast<MessageNormal>(message);
    if (normal) {
        // Comes before the attachments are examined, because the check below goes by their status
        // and size.
        markOversizedAttachments(*normal);
    }
    const auto attachments = normal ? normal->getAttachments(true) : std::vector<std::shared_ptr<Attachment>>{};
    // A deletion message carries its meaning in its type, so it may go out without text or
    // attachments.
    const bool sendable = !message->getMessageText().empty() || message->getMessageType() == kDeletionType ||
                          std::any_of(attachments.begin(), attachments.end(),
                                      [](const auto& attachment) { return isSendableAttachment(*attachment); });
    const std::string& id = message->getMessageId();
    if (!sendable) {
        VLOG_WARNING("Empty pending message found, will set to status ErrorSent");
        database()->setMessageStatus(ChatMessageStatusErrorSent, id);
        reloadRoom(room);
        send(std::make_shared<MessageDeliveryFailed>(message, room));
        return;
    }
    VLOG(1, "Will send message %s", id.c_str());
    // Set before the message is handed over: if the transport reported a failure during the call,
    // the pending status written by onMessageSendFailed would otherwise be overwritten with Sent.
    database()->setMessageStatus(ChatMessageStatusSent, id);
    transport_->sendMessageInRoom(room, message);
}

// Allows one subject change per room at a time. The map holds the id of the message under way;
// while the entry is there, a later change stays pending and waits its turn.
void ChatHandler::sendSubjectChange(const std::shared_ptr<Room>& room, const std::shared_ptr<Message>& message) {
    const std::string& roomId = room->getRoomId();
    const auto pending = pendingSubjectChanges_.find(roomId);
    if (pending != pendingSubjectChanges_.end()) {
        VLOG(1, "There is a pending subject change already: %s", pending->second.c_str());
        return;
    }
    const auto change = std::dynamic_pointer_cast<MessageSubjectChange>(message);
    const std::string subject = change ? change->getSubject() : std::string();
    if (subject == room->getSubject(false)) {
        VLOG(1, "Will not change subject, as there is no change");
        // Counted as delivered without involving the transport, so that it leaves the queue and
        // the messages behind it can go on.
        database()->setMessageStatus(ChatMessageStatusDelivered, message->getMessageId());
        return;
    }
    VLOG(1, "Will change subject");
    pendingSubjectChanges_[roomId] = message->getMessageId();
    transport_->setRoomSubject(room, subject);
    database()->setMessageStatus(ChatMessageStatusSent, message->getMessageId());
}

void ChatHandler::sendParticipantInfo(const std::shared_ptr<Room>& room, const std::shared_ptr<Message>& message) {
    // The age must exceed ten seconds: an info stored at 20000 still waits at 30000 and goes out
    // at 30001. As checkUnsentMessages puts it ahead of everything else, the room's other messages
    // wait along with it.
    if (now() - message->getSent() <= kWaitMs) {
        VLOG(1, "Waiting to send ParticipantInfo until it is ten seconds old");
        requestPoll(1);
        return;
    }
    VLOG(1, "Will send ParticipantInfo");
    database()->setMessageStatus(ChatMessageStatusSent, message->getMessageId());
    transport_->sendParticipantInfo(room, message, getOwnParticipant());
}

bool ChatHandler::hasUndeliveredParticipantInfo(const std::string& roomId) {
    // Sent means handed to the transport but not confirmed; the status changes to Delivered in
    // onMessageDelivered, which then lets the room go on.
    const DatabaseResult sent = database()->getRoomMessagesByStatus(ChatMessageStatusSent, roomId);
    return std::any_of(sent.begin(), sent.end(),
                       [](const auto& row) { return row.getInt("messagetype") == kParticipantInfoType; });
}

// Resends messages with a recorded failure that are no longer pending: those never confirmed and
// those that a recipient could not decode. The pending ones belong to checkUnsentMessages, so that
// no message is sent by both passes.
void ChatHandler::resendFailedMessages() {
    const auto db = database();
    const int64_t threshold = now() - kWaitMs;
    for (const auto& row : db->getMessagesForResend(kRetryLimit)) {
        const std::string id = row.getText("id");
        if (getFirstRowInt(db->getMessage(id), "status") == ChatMessageStatusPending) {
            // The pending pass sends it again once its wait is over.
            continue;
        }
        if (row.getInt("last_failure_time") >= threshold) {
            // Not due yet: look again at the next core tick.
            triggerPoll();
            continue;
        }
        db->clearMessageFailureTime(id);
        const auto message = getNormalMessage(id, false);
        const auto room = message ? message->getRoom() : nullptr;
        if (message && room) {
            VLOG(1, "Will resend message %s/%s", id.c_str(), message->getGlobalId().c_str());
            // The status stays as it was. A message that was already Delivered is thus recognised
            // by onMessageDelivered as a resend and not announced a second time.
            transport_->sendMessageInRoom(room, message);
        }
    }
}

// The values follow the order of the fields, time before count. The time is 0 once it has been
// cleared, so callers must not read it as a sign that there were no failures.
ChatHandler::SendFailures ChatHandler::sendFailuresOf(const std::string& messageId) {
    const DatabaseResult row = database()->getMessageSendFailures(messageId);
    return {getFirstRowInt(row, "last_failure_time"), getFirstRowInt(row, "retries")};
}

// Records a failure for each message that was handed over but not confirmed. The status stays
// Sent, so it is resendFailedMessages that sends it again after the wait, and not the pending
// pass.
void ChatHandler::markUnconfirmedForResend() {
    const auto db = database();
    for (const auto& row : db->getMessagesByStatus(ChatMessageStatusSent)) {
        const std::string id = row.getText("id");
        VLOG(1, "Never got delivered status for message %s - mark it for resend", id.c_str());
        db->registerSendFailure(id);
    }
}

// Only the status is changed; no MessageDeliveryFailed goes out for these messages, unlike for
// those that pass through postDeliveryFailed.
void ChatHandler::markPendingMessagesErrorSent(const std::string& roomId) {
    const auto db = database();
    for (const auto& row : db->getRoomMessagesByStatus(ChatMessageStatusPending, roomId)) {
        const std::string id = row.getText("id");
        VLOG_INFO("Setting status for message %s in room %s to ErrorSent", id.c_str(), roomId.c_str());
        db->setMessageStatus(ChatMessageStatusErrorSent, id);
    }
}

// Loads the message again for the event, so the final status must be written before the call.
// Without a room no event is sent.
void ChatHandler::postDeliveryFailed(const std::string& messageId, const std::shared_ptr<Room>& room) {
    if (room) {
        send(std::make_shared<MessageDeliveryFailed>(getNormalMessage(messageId, false), room));
    }
}

// ---- Delivery reports of own messages ----

void ChatHandler::onMessageDelivered(std::string messageId, std::string roomId, int64_t time, std::string globalId) {
    // Takes the server's confirmation of an own message: checks the stored status, writes all
    // changes in one transaction, and only then touches files and sends the event. Reports for
    // unknown, withdrawn or already delivered messages change nothing.
    const auto db = database();
    const DatabaseResult stored = db ? db->getMessage(messageId) : DatabaseResult{};
    if (stored.empty()) {
        VLOG_WARNING("Delivered message %s/%s is not stored", messageId.c_str(), globalId.c_str());
        return;
    }
    const int status = static_cast<int>(stored.front().getInt("status"));
    if (status == ChatMessageStatusDelivered) {
        VLOG(1, "This was a resend. Message already has state Delivered.");
        return;
    }
    if (isWithdrawn(status)) {
        VLOG(1, "Message %s has status %s; the delivery report leaves it so", messageId.c_str(),
             chatMessageStatusToString(status));
        return;
    }
    // The report's writes are one commit: the message is Delivered with its global id, sent
    // time and attachments' state, or (when a write fails) stays as it was for the next report.
    Transaction transaction(*db);
    db->setMessageGlobalId(globalId, messageId);
    // The room found by the global id takes precedence over the one the report names.
    if (const auto room = getRoomByGlobalId(globalId)) {
        roomId = room->getRoomId();
    }
    VLOG(1, "Setting message %s/%s in room %s to ChatMessageStatusDelivered", messageId.c_str(), globalId.c_str(),
         roomId.c_str());
    db->setMessageStatus(ChatMessageStatusDelivered, messageId);
    // Messages may have been held back by this one, for example behind a participant info, and can
    // go out now.
    triggerPoll();
    auto message = getMessage(messageId);
    // Only type 0 has a sent time and attachments to update and an event to send. The commit is
    // needed on this way out too, or the status and global id just written would be lost.
    if (!message || message->getMessageType() != 0) {
        transaction.commit();
        return;
    }
    // The time is only ever moved back: with 5000 stored, a report of 4800 is taken over if that
    // time is free in the room, while one of 5200 leaves it at 5000. The message is loaded again
    // so that the event carries the new time.
    if (time < message->getSent()) {
        const int64_t sent = getUniqueSentTime(roomId, time);
        VLOG(1, "Setting timestamp for message %s, back from %llu to %llu", messageId.c_str(),
             static_cast<unsigned long long>(message->getSent()), static_cast<unsigned long long>(sent));
        db->setMessageSent(sent, messageId);
        message = getMessage(messageId);
    }
    std::vector<std::shared_ptr<Attachment>> delivered;
    if (const auto normal = std::dynamic_pointer_cast<MessageNormal>(message)) {
        for (const auto& attachment : normal->getAttachments(true)) {
            if (isSendableAttachment(*attachment)) {
                db->setAttachmentStatus(kAttachmentTransferDone, attachment->getAttachmentId());
                delivered.push_back(attachment);
            }
        }
    }
    // The objects and upload files are changed only after the commit, because removing a file
    // cannot be rolled back together with the database.
    transaction.commit();
    for (const auto& attachment : delivered) {
        attachment->setStatus(kAttachmentTransferDone);
        removeUploadAttachment(*attachment);
    }
    send(std::make_shared<MessageDelivered>(message, getRoom(roomId)));
}

void ChatHandler::onMessageSendFailed(std::string messageId, std::string globalId, bool) {
    const auto db = database();
    if (!db) {
        return;
    }
    // The transport may know the message by either id. With both, the global id is stored for
    // later reports; with the global id alone, it is used to find the local one.
    if (!globalId.empty()) {
        if (!messageId.empty()) {
            db->setMessageGlobalId(globalId, messageId);
        } else {
            messageId = getFirstRowText(db->getMessageByGlobalId(globalId), "messageid");
        }
    }
    const DatabaseResult stored = db->getMessage(messageId);
    if (stored.empty()) {
        VLOG_WARNING("Failed message %s/%s is not stored", messageId.c_str(), globalId.c_str());
        return;
    }
    const int status = static_cast<int>(stored.front().getInt("status"));
    const std::string roomId = stored.front().getText("roomid");
    VLOG_ERROR("Sending of message %s in room %s failed. Status = %d", messageId.c_str(), roomId.c_str(), status);
    if (isWithdrawn(status)) {
        return;
    }
    if (status == ChatMessageStatusDelivered) {
        VLOG_WARNING("Someone was not able to decode the message (%s/%s). Mark it for resending.", messageId.c_str(),
                     globalId.c_str());
        // The status stays Delivered, since the others have the message. The recorded failure
        // alone makes resendFailedMessages send it again.
        db->registerSendFailure(messageId);
        triggerPoll();
        return;
    }
    const auto room = getRoom(roomId);
    // With nobody to send to, another attempt is pointless, so the message fails at once without
    // the failure being counted.
    if (!room || room->getParticipants().empty()) {
        VLOG_ERROR("Room is without participants. Stop trying to send message.");
    } else {
        // Each failure counts: a message that cannot go out (its file refused, the server
        // unreachable) is tried again after a wait, a few times, and then fails for good.
        db->registerSendFailure(messageId);
        // Read after this failure was registered, so it is included: counts 1 to 4 lead to another
        // attempt, while 5 falls through to ErrorSent. Back in the pending status, the message
        // also holds the room's later ones behind it until its wait is over.
        if (sendFailuresOf(messageId).count < kRetryLimit) {
            VLOG(1, "We'll try again later...");
            db->setMessageStatus(ChatMessageStatusPending, messageId);
            requestPoll(1);
            return;
        }
        VLOG_ERROR("Message %s failed %d times. Stop trying to send it.", messageId.c_str(), kRetryLimit);
    }
    db->setMessageStatus(ChatMessageStatusErrorSent, messageId);
    postDeliveryFailed(messageId, room);
}

void ChatHandler::onResendStopped(std::string globalId) {
    VLOG(1, "This is cleanup code after an older bug. Stop trying to send this message, which was never supposed "
            "to be sent (from this device)");
    const auto message = getMessageByGlobalId(globalId);
    if (!message || isWithdrawn(message->getStatus())) {
        return;
    }
    const std::string& id = message->getMessageId();
    // A message of someone else has no delivery of its own to fail, so it goes back to being a
    // received one.
    if (!message->isSentByMe()) {
        database()->setMessageStatus(ChatMessageStatusReceived, id);
        return;
    }
    // A confirmed message stays Delivered; that only a resend of it has stopped is no failure.
    if (message->getStatus() == ChatMessageStatusDelivered) {
        return;
    }
    // The server never confirmed it and it will not be sent again: it failed.
    VLOG_WARNING("Message %s was never confirmed and is not resent: ErrorSent", id.c_str());
    database()->setMessageStatus(ChatMessageStatusErrorSent, id);
    postDeliveryFailed(id, message->getRoom());
}

// ---- Sent times ----

int64_t ChatHandler::getUniqueSentTime(const std::string& roomId, int64_t time) {
    // Finds the first free time from the given one on. With 100, 101 and 103 stored, a wish for
    // 100 moves to 101, then to 102, and stops at 103, giving 102. This needs the rows in
    // ascending order, because the loop ends at the first later time; repeated times do no harm,
    // as smaller ones are passed over.
    int64_t candidate = time;
    for (const auto& row : database()->getSentTimesSince(roomId, time)) {
        const int64_t stored = row.getInt("sent");
        if (stored > candidate) {
            break;
        }
        if (stored == candidate) {
            ++candidate;
        }
    }
    return candidate;
}

} // namespace vantorel
