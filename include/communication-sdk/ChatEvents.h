#pragma once

// What the chat handler sends: the answers to the room and message requests, and the
// notifications about received, delivered, read, edited, deleted and expiring messages,
// reactions, attachments, rooms, members, administrators, typing and the state of the chat
// transport. All are made on the core thread, except the answer to a message page, which
// the SDK thread makes, and all are delivered by the output thread.

#include "communication-sdk/MessageClass.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/RoomMessages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Attachment;
class BaseParticipant;
class Message;
class MessageNormal;
class Participant;
class Room;

// --- responses ----------------------------------------------------------------------------
// success: the chat handler carried the request out.

VANTOREL_RESPONSE(GetRoomListResp, "GetRoomListResp", (std::vector<std::shared_ptr<Room>>, Rooms));
VANTOREL_RESPONSE(RoomSetParticipantsResp, "RoomSetParticipantsResp", (std::shared_ptr<Room>, Room),
                  (bool, Success));
VANTOREL_RESPONSE(RoomAddParticipantsResp, "RoomAddParticipantsResp", (bool, Success), (std::string, RoomId));
// success: false when removing members is not allowed in the room
VANTOREL_RESPONSE(RoomRemoveParticipantResp, "RoomRemoveParticipantResp", (std::shared_ptr<Room>, Room),
                  (bool, Success));

// The message was taken for sending, or refused with a reason. The room is the stored one
// when it can be found, else the request's.
class RoomSendMessageResp : public Event {
public:
    // taken: success, no error
    RoomSendMessageResp(const RequestPtr& request, std::shared_ptr<Room> room)
        : RoomSendMessageResp(request, true, std::string(), std::move(room)) {}
    // refused for the reason given
    RoomSendMessageResp(const RequestPtr& request, std::shared_ptr<Room> room, std::string error)
        : RoomSendMessageResp(request, false, std::move(error), std::move(room)) {}
    ~RoomSendMessageResp() override = default;
    std::string getName() const override { return "RoomSendMessageResp"; }

    bool getSuccess() const { return mSuccess; }
    std::string getError() const { return mError; }
    std::shared_ptr<Room> getRoom() const { return mRoom; }

private:
    RoomSendMessageResp(const RequestPtr& request, bool success, std::string error,
                        std::shared_ptr<Room> room)
        : Event(request), mSuccess(success), mError(std::move(error)), mRoom(std::move(room)) {}

    bool mSuccess;
    std::string mError;
    std::shared_ptr<Room> mRoom;
};
using RoomSendMessageRespPtr = std::shared_ptr<RoomSendMessageResp>;

// room: looked up only when the own message was found and deleting is on; empty otherwise
VANTOREL_RESPONSE(RoomDeleteMessageResp, "RoomDeleteMessageResp", (std::shared_ptr<Room>, Room),
                  (bool, Success));
// message: the message as stored, the edited version after a successful edit
VANTOREL_RESPONSE(RoomEditMessageResp, "RoomEditMessageResp", (std::shared_ptr<Room>, Room),
                  (std::shared_ptr<MessageNormal>, Message), (bool, Success));
VANTOREL_RESPONSE(RoomDeleteResp, "RoomDeleteResp", (bool, Success));
// messages: a page in the order the message loader returns it
VANTOREL_RESPONSE(GetMessagesResp, "GetMessagesResp", (MessageList, Messages));
// hadUnread: the room had unread messages, which are now marked read
VANTOREL_RESPONSE(RoomMarkAsReadResp, "RoomMarkAsReadResp", (std::shared_ptr<Room>, Room), (bool, HadUnread));
VANTOREL_RESPONSE(RoomSetSubjectResp, "RoomSetSubjectResp", (std::shared_ptr<Room>, Room), (bool, Success));
VANTOREL_RESPONSE(GetPendingMessagesResp, "GetPendingMessagesResp", (MessageList, Messages));
VANTOREL_RESPONSE(AttachmentThumbnailSetResp, "AttachmentThumbnailSetResp");
VANTOREL_RESPONSE(RoomGetAttachmentsResp, "RoomGetAttachmentsResp",
                  (std::vector<std::shared_ptr<Attachment>>, Attachments));
VANTOREL_RESPONSE(GetAttachmentsResp, "GetAttachmentsResp",
                  (std::vector<std::shared_ptr<Attachment>>, Attachments));
// emoji: the request's reaction
VANTOREL_RESPONSE(ToggleEmojiReactionResp, "ToggleEmojiReactionResp",
                  (std::shared_ptr<MessageNormal>, Message), (std::string, Emoji));
VANTOREL_RESPONSE(RoomSetDraftResp, "RoomSetDraftResp", (std::shared_ptr<Room>, Room), (bool, Success));
// draft: empty when the room has none
VANTOREL_RESPONSE(RoomGetDraftResp, "RoomGetDraftResp", (std::shared_ptr<Room>, Room),
                  (std::shared_ptr<MessageNormal>, Draft));
VANTOREL_RESPONSE(RoomDeleteDraftResp, "RoomDeleteDraftResp", (std::shared_ptr<Room>, Room));
// admin: the request's value
VANTOREL_RESPONSE(RoomSetAdminResp, "RoomSetAdminResp", (std::shared_ptr<Room>, Room),
                  (std::shared_ptr<Participant>, Participant), (int32_t, Admin), (bool, Success));
// success: false when no attachment has the id
VANTOREL_RESPONSE(DeleteAttachmentFileResp, "DeleteAttachmentFileResp", (std::string, AttachmentId),
                  (bool, Success));

// --- the two abstract bases ---------------------------------------------------------------

#define VANTOREL_MESSAGE_RECEIVED_FIELDS                                                                     \
    (std::shared_ptr<MessageNormal>, Message), (std::shared_ptr<Room>, Room)

// A message arrived in a room.
class MessageReceivedCommon : public Event {
public:
    ~MessageReceivedCommon() override = default;
    VANTOREL_FIELD_GETTERS(VANTOREL_MESSAGE_RECEIVED_FIELDS)

protected:
    MessageReceivedCommon(CommonHeaderType type, VANTOREL_FIELD_PARAMS(VANTOREL_MESSAGE_RECEIVED_FIELDS))
        : Event(type) VANTOREL_FIELD_INITS(VANTOREL_MESSAGE_RECEIVED_FIELDS) {}

private:
    VANTOREL_FIELD_MEMBERS(VANTOREL_MESSAGE_RECEIVED_FIELDS)
};
using MessageReceivedCommonPtr = std::shared_ptr<MessageReceivedCommon>;

// time: when the receipt was made
#define VANTOREL_MESSAGE_STATUS_FIELDS                                                                       \
    (std::shared_ptr<Message>, Message), (std::shared_ptr<Participant>, Participant),                        \
        (std::shared_ptr<Room>, Room), (int64_t, Time)

// Another member's receipt for a message.
class MessageStatusUpdate : public Event {
public:
    ~MessageStatusUpdate() override = default;
    VANTOREL_FIELD_GETTERS(VANTOREL_MESSAGE_STATUS_FIELDS)

protected:
    MessageStatusUpdate(CommonHeaderType type, VANTOREL_FIELD_PARAMS(VANTOREL_MESSAGE_STATUS_FIELDS))
        : Event(type) VANTOREL_FIELD_INITS(VANTOREL_MESSAGE_STATUS_FIELDS) {}

private:
    VANTOREL_FIELD_MEMBERS(VANTOREL_MESSAGE_STATUS_FIELDS)
};
using MessageStatusUpdatePtr = std::shared_ptr<MessageStatusUpdate>;

// One concrete kind of a base: it fixes the type id and the name, takes the base's fields
// and then its own.
#define VANTOREL_FIELD_ARG(field) VANTOREL_FIELD_ARG_I field
#define VANTOREL_FIELD_ARG_I(Type, Name) std::move(a##Name)
#define VANTOREL_EVENT_KIND(Class, NameText, TypeId, Base, BaseFields, ...)                                  \
    class Class : public Base {                                                                              \
    public:                                                                                                  \
        explicit Class(VANTOREL_FIELD_PARAMS(BaseFields) __VA_OPT__(, VANTOREL_FIELD_PARAMS(__VA_ARGS__)))   \
            : Base(TypeId, VANTOREL_PP_FOR_EACH_COMMA(VANTOREL_FIELD_ARG, BaseFields))                       \
                  VANTOREL_FIELD_INITS(__VA_ARGS__) {}                                                       \
        VANTOREL_MESSAGE_BODY(Class, NameText, __VA_ARGS__)                                                  \
    };                                                                                                       \
    using Class##Ptr = std::shared_ptr<Class>

// update: the message replaces a stored copy that could not be decrypted earlier
VANTOREL_EVENT_KIND(MessageReceived, "MessageReceived", CommonHeaderType::MESSAGE_RECEIVED,
                    MessageReceivedCommon, VANTOREL_MESSAGE_RECEIVED_FIELDS, (bool, Update));
// A received message that could not be decrypted.
VANTOREL_EVENT_KIND(NonDecryptableMessageReceived, "NonDecryptableMessageReceived",
                    CommonHeaderType::NONDECRYPTABLE_MESSAGE_RECEIVED, MessageReceivedCommon,
                    VANTOREL_MESSAGE_RECEIVED_FIELDS);
VANTOREL_EVENT_KIND(MessageDeliveredUpdate, "MessageDeliveredUpdate",
                    CommonHeaderType::MESSAGE_DELIVERED_UPDATE, MessageStatusUpdate,
                    VANTOREL_MESSAGE_STATUS_FIELDS);
VANTOREL_EVENT_KIND(MessageReadUpdate, "MessageReadUpdate", CommonHeaderType::MESSAGE_READ_UPDATE,
                    MessageStatusUpdate, VANTOREL_MESSAGE_STATUS_FIELDS);

#undef VANTOREL_EVENT_KIND
#undef VANTOREL_FIELD_ARG_I
#undef VANTOREL_FIELD_ARG
#undef VANTOREL_MESSAGE_STATUS_FIELDS
#undef VANTOREL_MESSAGE_RECEIVED_FIELDS

// --- notifications ------------------------------------------------------------------------

// The local user left the room or was removed from it.
VANTOREL_EVENT(RoomLeft, "RoomLeft", CommonHeaderType::ROOM_LEFT, (std::shared_ptr<Room>, Room));
// The room was created.
VANTOREL_EVENT(RoomJoined, "RoomJoined", CommonHeaderType::ROOM_JOINED, (std::shared_ptr<Room>, Room));
// The room was deleted from the database.
VANTOREL_EVENT(RoomDeleted, "RoomDeleted", CommonHeaderType::ROOM_DELETED, (std::string, RoomId));
// A message of the local user was delivered.
VANTOREL_EVENT(MessageDelivered, "MessageDelivered", CommonHeaderType::MESSAGE_DELIVERED,
               (std::shared_ptr<Message>, Message), (std::shared_ptr<Room>, Room));
VANTOREL_EVENT(MessageDeliveryFailed, "MessageDeliveryFailed", CommonHeaderType::MESSAGE_DELIVERY_FAILED,
               (std::shared_ptr<Message>, Message), (std::shared_ptr<Room>, Room));
// room: with its new subject
VANTOREL_EVENT(RoomSubjectChanged, "RoomSubjectChanged", CommonHeaderType::ROOM_SUBJECT_CHANGED,
               (std::shared_ptr<Room>, Room));
// kind: 0 the visibility check hid the message, 1 the expiry check expired it
VANTOREL_EVENT(MessageExpiryUpdate, "MessageExpiryUpdate", CommonHeaderType::MESSAGE_EXPIRY_UPDATE,
               (std::shared_ptr<Message>, Message), (std::shared_ptr<Room>, Room), (int32_t, Kind));
// success: true when the download finished, false when it failed for good or never started
VANTOREL_EVENT(AttachmentDownloadUpdate, "AttachmentDownloadUpdate", CommonHeaderType::ATTACHMENT_DOWNLOAD,
               (std::string, AttachmentId), (std::shared_ptr<MessageNormal>, Message),
               (std::shared_ptr<Room>, Room), (bool, Success));
// change: 0 added to the room, 1 removed from it; message: the one that records the change
// participant: the person or the team
VANTOREL_EVENT(RoomParticipantChange, "RoomParticipantChange", CommonHeaderType::ROOM_PARTICIPANT_CHANGE,
               (std::shared_ptr<Room>, Room), (std::shared_ptr<BaseParticipant>, Participant), (int32_t, Change),
               (std::shared_ptr<Message>, Message));
VANTOREL_EVENT(LiveChatMessageReceived, "LiveChatMessageReceived", CommonHeaderType::LIVE_CHAT_RECEIVED,
               (std::shared_ptr<Participant>, Sender));
// composers: who is typing in the room now; empty: nobody
VANTOREL_EVENT(RoomComposeUpdate, "RoomComposeUpdate", CommonHeaderType::COMPOSE,
               (std::shared_ptr<Room>, Room), (std::vector<std::shared_ptr<Participant>>, Composers));
// progress: as the transport reports it; zeroStatus: the attachment's stored status is 0
// (an upload)
VANTOREL_EVENT(AttachmentProgressUpdate, "AttachmentProgressUpdate", CommonHeaderType::ATTACHMENT_PROGRESS,
               (std::string, RoomId), (std::string, AttachmentId), (int32_t, Progress), (bool, ZeroStatus));
// ready: the chat transport became ready (true) or stopped being ready (false)
VANTOREL_EVENT(LinphoneStateUpdate, "LinphoneStateUpdate", CommonHeaderType::LINPHONE_STATE_UPDATE,
               (bool, Ready));
// known: a message with the reaction's own id was stored already
VANTOREL_EVENT(EmojiReactionReceived, "EmojiReactionReceived", CommonHeaderType::EMOJI_REACTION_RECEIVED,
               (std::shared_ptr<MessageNormal>, Message), (std::shared_ptr<Room>, Room), (std::string, Emoji),
               (std::shared_ptr<Participant>, Sender), (bool, Known));
// messageId: the local id of the deleted message, empty when it was not found;
// removed: a stored copy of the deletion itself was found and removed
VANTOREL_EVENT(RoomMessageDeleted, "RoomMessageDeleted", CommonHeaderType::ROOM_MESSAGE_DELETED_BY_REMOTE,
               (std::shared_ptr<Room>, Room), (std::string, MessageId), (bool, Removed));
// message: the edited message as stored; removed: as for a deletion
VANTOREL_EVENT(RoomMessageEdited, "RoomMessageEdited", CommonHeaderType::ROOM_MESSAGE_EDITED_BY_REMOTE,
               (std::shared_ptr<Room>, Room), (std::shared_ptr<MessageNormal>, Message), (bool, Removed));
// admin: the member became an administrator (true) or stopped being one
VANTOREL_EVENT(AdminChange, "AdminChange", CommonHeaderType::ADMIN_CHANGE, (std::string, RoomId),
               (std::shared_ptr<Participant>, Participant), (bool, Admin));

} // namespace vantorel
