// Incoming messages, placeholders for copies that could not be decrypted, delivered and read
// reports, marking a room read, and who is typing.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "db/StoredMessageKind.h"
#include "db/Transaction.h"
#include "misc/Uuid.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "objects/MessageMetadata.h"
#include "transports/TransportBase.h"

#include <algorithm>

namespace vantorel {

namespace {

// An incoming message first gets a slot, which either refuses it or names the row to write; it is
// then stored in one transaction and announced from freshly loaded objects. Delivered and read
// reports arrive by global id and share one handler. Marking a room read and composing are passed
// on to the transport. Participants are the same when their SIP ids match, and a missing one
// matches nobody. Database changes come before the events that announce them, so a listener that
// loads the data finds them.
bool sameParticipant(const std::shared_ptr<Participant>& a, const std::shared_ptr<Participant>& b) {
    return a && b && a->getSipId() == b->getSipId();
}

} // namespace

void ChatHandler::onMessageReceived(std::string roomId, std::string senderUserId, std::string content,
                                    int64_t sentTime, std::vector<std::shared_ptr<Attachment>> attachments,
                                    std::shared_ptr<MessageMetadata> metadata, std::string globalId,
                                    std::string replyToGlobalId, bool decryptable, int32_t format) {
    VLOG_INFO("ChatHandler::onMessageReceived %s in room %s from %s. Sent at time %s/%llu. Format: %s",
              globalId.c_str(), roomId.c_str(), senderUserId.c_str(), formatIsoTime(sentTime).c_str(),
              static_cast<unsigned long long>(sentTime), format == 1 ? "Plaintext" : "Markdown");
    const auto db = database();
    // The room has to be known before anything is written. The message is not recorded as received
    // here, so a later copy can still be taken.
    if (!db || roomId.empty() || db->getRoomStatus(roomId).empty()) {
        VLOG_ERROR("Message %s is dropped: its room '%s' is not known", globalId.c_str(), roomId.c_str());
        return;
    }
    const auto slot = receivedSlot(roomId, senderUserId, globalId, sentTime, decryptable);
    // An empty slot means a refusal that receivedSlot has already logged.
    if (!slot) {
        return;
    }
    const std::string& id = slot->localId;
    VLOG_INFO("Message has id %s", id.c_str());
    // The user's own messages can arrive here too. They are stored as Delivered and marked read,
    // so that they do not wait as unread.
    const bool own = senderUserId == ownUserId();
    std::vector<std::string> handedOverFiles;
    {
        // Everything the message brings is one commit: a failure half-way stores none of it
        // (its global id included, so that a copy delivered again is taken), and the receive
        // waits for one sync of the database, not one per statement.
        Transaction transaction(*db);
        // With the id of a placeholder this replaces the placeholder's row, and with a fresh id it
        // adds a row. The type written here depends on whether the content could be decrypted.
        db->insertOrReplaceMessage(id, roomId, senderUserId, content,
                                   own ? ChatMessageStatusDelivered : ChatMessageStatusReceived,
                                   decryptable ? kNormalType : kUndecryptableType, slot->sent, format);
        db->setMessageGlobalId(globalId, id);
        // This record is how receivedSlot recognises a second copy. An empty id is not recorded,
        // since it would stand for every message that has none.
        if (!globalId.empty()) {
            db->addReceivedGlobalId(globalId);
        }
        linkReply(replyToGlobalId, id, roomId);
        if (own) {
            db->markMessageRead(id);
        }
        if (!attachments.empty()) {
            handedOverFiles = insertReceivedAttachments(attachments, id);
        }
        if (metadata) {
            metadata->storeForMessage(id, db);
        }
        transaction.commit();
    }
    // The files are removed only after the commit. If the transaction fails, they are still there
    // for a copy that is delivered again.
    removeHandedOverFiles(handedOverFiles);
    const auto message = getNormalMessage(id, false);
    const auto room = getRoom(roomId);
    if (!message || !room) {
        VLOG_ERROR("Received message %s could not be loaded again", id.c_str());
        return;
    }
    unhideRoom(room);
    if (decryptable) {
        send(std::make_shared<MessageReceived>(message, room, slot->update));
    } else {
        send(std::make_shared<NonDecryptableMessageReceived>(message, room));
    }
    // The message may fall due before the cached times, so both are read again.
    setExpiryTimes();
}

// Decides whether a message is stored and under which id. Suppose a first copy with global id G is
// unreadable and is stored under local id P. A readable copy from the same sender in the same room
// then gets P, P's sent time and update set to true. Once that one is stored as readable, a third
// copy is refused. An empty result means the message must not be stored.
std::optional<ChatHandler::ReceivedSlot> ChatHandler::receivedSlot(const std::string& roomId,
                                                                   const std::string& senderUserId,
                                                                   const std::string& globalId, int64_t sentTime,
                                                                   bool decryptable) {
    const auto db = database();
    ReceivedSlot slot{{}, sentTime, false};
    if (!globalId.empty() && !db->isMessageReceived(globalId) && !db->getMessageByGlobalId(globalId).empty()) {
        // Only a received id can come again; one that a stored message of ours carries
        // already is not the sender's to take.
        VLOG_WARNING("Message %s carries the id of a stored message that was not received - ignore this one",
                     globalId.c_str());
        return std::nullopt;
    }
    if (db->isMessageReceived(globalId)) {
        // A second unreadable copy adds nothing to what the first one left, so it is refused
        // whether or not a row is stored.
        if (!decryptable) {
            VLOG_WARNING("Message was not decryptable - ignore this one");
            return std::nullopt;
        }
        const auto stored = getMessageByGlobalId(globalId);
        if (stored && stored->isDecryptable()) {
            VLOG_WARNING("Message already exists with globalid - ignore this one");
            return std::nullopt;
        }
        if (stored) {
            const DatabaseResult row = db->getMessage(stored->getMessageId());
            // Only the same sender in the same room may fill a placeholder.
            if (getFirstRowText(row, "roomid") != roomId || getFirstRowText(row, "userid") != senderUserId) {
                VLOG_WARNING("Message %s does not match the sender or room of its placeholder - ignore this one",
                             globalId.c_str());
                return std::nullopt;
            }
            VLOG(1, "This is an update of a previously non-decryptable message");
            slot.localId = stored->getMessageId();
            slot.sent = stored->getSent();
            slot.update = true;
        } else {
            VLOG_WARNING("Message could not be found - this is not expected");
        }
    }
    // The id is still empty for a new message, and also for one recorded as received whose row is
    // gone; both get a new row. Only here is the sent time made unique within the room, so the
    // time taken over from a placeholder stays as it is.
    if (slot.localId.empty()) {
        slot.localId = Uuid::generate().toString();
        slot.sent = getUniqueSentTime(roomId, sentTime);
    }
    return slot;
}

// Returns the local id of the message replied to, or an empty string if nothing was linked. An
// unknown target is no error: the message is stored without the link.
std::string ChatHandler::linkReply(const std::string& replyGlobalId, const std::string& messageId,
                                   const std::string& roomId) {
    if (replyGlobalId.empty()) {
        return {};
    }
    const auto db = database();
    const std::string replyId = getFirstRowText(db->getMessageByGlobalId(replyGlobalId), "messageid");
    if (replyId.empty()) {
        return {};
    }
    // A reply quotes a message of its own room only: another room's text would show where
    // that room's members may not read it.
    if (getFirstRowText(db->getMessage(replyId), "roomid") != roomId) {
        VLOG_WARNING("Message %s replies to %s of another room: not linked", messageId.c_str(),
                     replyGlobalId.c_str());
        return {};
    }
    VLOG(1, "Message is a reply to %s", replyId.c_str());
    db->setMessageReplyId(replyId, messageId);
    return replyId;
}

void ChatHandler::unhideRoom(const std::shared_ptr<Room>& room) {
    if (!room || !room->isHidden()) {
        return;
    }
    database()->setRoomHidden(0, room->getRoomId());
    // The object is changed along with the row, because onMessageReceived sends this same object
    // in its next event.
    room->setHidden(false);
    send(std::make_shared<RoomListUpdated>());
}

void ChatHandler::onMessageDeliveredTo(std::string globalId, std::shared_ptr<Participant> participant,
                                       int64_t time) {
    handleMessageStatusReport(false, globalId, participant, time);
}

void ChatHandler::onMessageReadBy(std::string globalId, std::shared_ptr<Participant> participant, int64_t time) {
    handleMessageStatusReport(true, globalId, participant, time);
}

void ChatHandler::handleMessageStatusReport(bool read, const std::string& globalId,
                                            const std::shared_ptr<Participant>& participant, int64_t time) {
    const char* what = read ? "read by" : "delivered to";
    if (!participant) {
        VLOG_WARNING("Message with global id %s %s nobody: ignored", globalId.c_str(), what);
        return;
    }
    VLOG(1, "Message with global id %s %s %s. Timestamp: %llu/%s", globalId.c_str(), what,
         participant->getId().c_str(), static_cast<unsigned long long>(time), formatIsoTime(time).c_str());
    const auto message = getMessageByGlobalId(globalId);
    if (!message) {
        return;
    }
    // Reports from the author say nothing about a recipient, so they are neither stored nor
    // announced.
    if (sameParticipant(message->getSender(), participant)) {
        VLOG(1, "Ignore status from sender of message");
        return;
    }
    const auto db = database();
    // The user's own reports are kept apart from those of others. An own read report marks the
    // message read here without storing a reader or a time, and an own delivered report changes
    // nothing.
    const bool fromMe = sameParticipant(participant, getOwnParticipant());
    if (fromMe) {
        VLOG(1, "This message was %s me", what);
        if (read) {
            db->markMessageReadByGlobalId(globalId);
        }
    } else if (read) {
        db->setMessageReadBy(globalId, participant->getId(), time);
    } else {
        db->setMessageDeliveredTo(globalId, participant->getId(), time);
    }
    const auto room = getRoomByGlobalId(globalId);
    // The message is loaded a second time, so that the event carries the state after the report.
    const auto updated = getMessageByGlobalId(globalId);
    if (!room || !updated) {
        return;
    }
    // An own read report is announced like any other, but an own delivered report is not.
    if (read) {
        send(std::make_shared<MessageReadUpdate>(updated, participant, room, time));
    } else if (!fromMe) {
        send(std::make_shared<MessageDeliveredUpdate>(updated, participant, room, time));
    }
}

void ChatHandler::handleRoomMarkAsReadRequest(const std::shared_ptr<RoomMarkAsReadReq>& request) {
    const auto room = request->getRoom();
    if (!room) {
        VLOG_WARNING("Mark as read called on nullptr room");
        send(std::make_shared<RoomMarkAsReadResp>(request, room, false));
        return;
    }
    const auto db = database();
    // The response tells whether anything was unread. With a count of 0 the database and the
    // transport are left alone and the result is false, though the room is still reloaded.
    const bool hadUnread = getFirstRowInt(db->getRoomMessageCounts(room->getRoomId()), "unread_count") > 0;
    if (hadUnread) {
        db->markRoomRead(room->getRoomId());
        transport_->markRoomAsRead(room);
    }
    reloadRoom(room);
    send(std::make_shared<RoomMarkAsReadResp>(request, room, hadUnread));
}

void ChatHandler::handleRoomComposeRequest(const std::shared_ptr<RoomComposeReq>& request) {
    if (const auto room = request->getRoom()) {
        transport_->compose(room);
    } else {
        // This request has no response, so a missing room is only logged.
        VLOG_WARNING("Compose called on nullptr room");
    }
}

void ChatHandler::onComposeReceived(std::string roomId, Participants composers) {
    const auto own = getOwnParticipant();
    Participants active;
    for (const auto& participant : composers) {
        // Drops missing entries, repeated ones and the user. From b, the user, a and b again, the
        // list becomes b and a, which the sort then turns into a and b.
        const bool known = std::any_of(active.begin(), active.end(),
                                       [&](const auto& other) { return sameParticipant(other, participant); });
        if (participant && !known && !sameParticipant(participant, own)) {
            active.push_back(participant);
        }
    }
    // Sorting by SIP id makes the order independent of how the composers arrived. The comparison
    // can dereference both sides because missing participants were left out above.
    std::sort(active.begin(), active.end(), [](const auto& a, const auto& b) { return a->getSipId() < b->getSipId(); });
    std::string names;
    for (const auto& participant : active) {
        names += (names.empty() ? "" : ", ") + participant->getName(NameFormat::FirstLast);
    }
    VLOG(2, "ChatHandler::onComposeReceived for %s - active = '%s'", roomId.c_str(), names.c_str());
    const auto room = getRoom(roomId);
    if (!room) {
        VLOG_WARNING("Composing in unknown room %s: ignored", roomId.c_str());
        return;
    }
    // An empty list is sent as well, which tells the listener that nobody else is typing any more.
    send(std::make_shared<RoomComposeUpdate>(room, active));
}

} // namespace vantorel
