#pragma once

// Messages of chat rooms and their messages: room lists, sending, editing and deleting,
// subjects, drafts, typing notices, reactions, read marks and attachments, and the
// notifications that the room list, the favourite rooms or a message's timer changed.
// All requests go to the core thread, where the chat handler takes them, except the message
// pages and the unencrypted copies, which the SDK thread serves (and answers the latter with
// CreateUnencryptedTempFileResp, which lives beside it).

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/CreateUnencryptedTempFileResp.h"
#include "communication-sdk/MessageClass.h"
#include "communication-sdk/SecureString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantorel {

class Attachment;
class MessageNormal;
class MessageQuery;
class Participant;
class Room;
class RoomQuery;

// 0 no force
enum ForceDeleteRoom : int32_t;

// --- requests -----------------------------------------------------------------------------

VANTOREL_REQUEST(GetRoomListReq, "GetRoomListReq", CommonHeaderType::GET_ROOM_LIST, RequestThread::Core,
                 (std::shared_ptr<RoomQuery>, Query));

// Setting and adding room members: either with their roles (admins, and members that are
// not admins) or as one list without roles, whose roles the chat handler decides.
#define VANTOREL_ROOM_MEMBERS_FIELDS                                                                         \
    (std::shared_ptr<Room>, Room), (BaseParticipantList, Admins), (BaseParticipantList, Members),           \
        (BaseParticipantList, Participants)
#define VANTOREL_ROOM_MEMBERS_REQUEST(Class, TypeId)                                                         \
    class Class : public Request {                                                                           \
    public:                                                                                                  \
        static constexpr RequestThread targetThread = RequestThread::Core;                                   \
        Class(std::shared_ptr<::vantorel::Room> room, BaseParticipantList admins, BaseParticipantList members) \
            : Request(TypeId), mRoom(std::move(room)), mAdmins(std::move(admins)),                           \
              mMembers(std::move(members)) {}                                                                \
        Class(std::shared_ptr<::vantorel::Room> room, BaseParticipantList participants)                      \
            : Request(TypeId), mRoom(std::move(room)), mParticipants(std::move(participants)) {}             \
        VANTOREL_MESSAGE_BODY(Class, #Class, VANTOREL_ROOM_MEMBERS_FIELDS)                                   \
    };                                                                                                       \
    using Class##Ptr = std::shared_ptr<Class>

VANTOREL_ROOM_MEMBERS_REQUEST(RoomSetParticipantsReq, CommonHeaderType::ROOM_SET_PARTICIPANTS);
VANTOREL_ROOM_MEMBERS_REQUEST(RoomAddParticipantsReq, CommonHeaderType::ROOM_ADD_PARTICIPANTS);

#undef VANTOREL_ROOM_MEMBERS_REQUEST
#undef VANTOREL_ROOM_MEMBERS_FIELDS

// participants: the participants and teams to remove
VANTOREL_REQUEST(RoomRemoveParticipantsReq, "RoomRemoveParticipantsReq",
                 CommonHeaderType::ROOM_REMOVE_PARTICIPANTS, RequestThread::Core, (std::shared_ptr<Room>, Room),
                 (BaseParticipantList, Participants));

VANTOREL_REQUEST(RoomSendMessageReq, "RoomSendMessageReq", CommonHeaderType::ROOM_SEND_MESSAGE,
                 RequestThread::Core, (std::shared_ptr<Room>, Room),
                 (std::shared_ptr<MessageNormal>, Message));

VANTOREL_REQUEST(RoomDeleteMessageReq, "RoomDeleteMessageReq", CommonHeaderType::ROOM_DELETE_MESSAGE,
                 RequestThread::Core, (std::shared_ptr<MessageNormal>, Message));

VANTOREL_REQUEST(RoomEditMessageReq, "RoomEditMessageReq", CommonHeaderType::ROOM_EDIT_MESSAGE,
                 RequestThread::Core, (std::shared_ptr<MessageNormal>, Message), (std::string, NewText));

VANTOREL_REQUEST(RoomDeleteReq, "RoomDeleteReq", CommonHeaderType::ROOM_DELETE, RequestThread::Core,
                 (std::shared_ptr<Room>, Room), (ForceDeleteRoom, Force));

// offset: matching messages to skip; count: messages wanted
VANTOREL_REQUEST(GetMessagesReq, "GetMessagesReq", CommonHeaderType::GET_MESSAGES, RequestThread::Sdk,
                 (std::shared_ptr<MessageQuery>, Query), (uint32_t, Offset), (uint32_t, Count));

VANTOREL_REQUEST(RoomMarkAsReadReq, "RoomMarkAsReadReq", CommonHeaderType::ROOM_MARK_AS_READ,
                 RequestThread::Core, (std::shared_ptr<Room>, Room));

VANTOREL_REQUEST(RoomSetSubjectReq, "RoomSetSubjectReq", CommonHeaderType::ROOM_SET_SUBJECT,
                 RequestThread::Core, (std::shared_ptr<Room>, Room), (std::string, Subject));

// Answered with the pending messages, oldest first.
VANTOREL_REQUEST(GetPendingMessagesReq, "GetPendingMessagesReq", CommonHeaderType::GET_PENDING_MESSAGES,
                 RequestThread::Core);

// connected: whether the server connection is now up
VANTOREL_REQUEST(ServerConnectedUpdateReq, "ServerConnectedUpdateReq",
                 CommonHeaderType::SERVER_CONNECTED_UPDATE, RequestThread::Core, (bool, Connected));

// The thumbnail image bytes stay in memory that is wiped on release.
VANTOREL_REQUEST(AttachmentThumbnailSetReq, "AttachmentThumbnailSetReq",
                 CommonHeaderType::ATTACHMENT_THUMBNAIL_SET, RequestThread::Core,
                 (std::shared_ptr<Attachment>, Attachment), (SecureBytes, Thumbnail));

// Without locations, the location attachments are left out.
VANTOREL_REQUEST(RoomGetAttachmentsReq, "RoomGetAttachmentsReq", CommonHeaderType::ROOM_GET_ATTACHMENTS,
                 RequestThread::Core, (std::shared_ptr<Room>, Room), (bool, IncludeLocations));

VANTOREL_REQUEST(GetAttachmentsReq, "GetAttachmentsReq", CommonHeaderType::GET_ATTACHMENTS,
                 RequestThread::Core, (bool, IncludeLocations));

// The room in which the user is typing.
VANTOREL_REQUEST(RoomComposeReq, "RoomComposeReq", CommonHeaderType::COMPOSE, RequestThread::Core,
                 (std::shared_ptr<Room>, Room));

// path: the file that receives the attachment's plain content
VANTOREL_REQUEST(CreateUnencryptedTempFileReq, "CreateUnencryptedTempFileReq",
                 CommonHeaderType::UNENCRYPTED_FILE, RequestThread::Sdk,
                 (std::shared_ptr<Attachment>, Attachment), (std::string, Path));

VANTOREL_REQUEST(SyncRoomsReq, "SyncRoomsReq", CommonHeaderType::SYNC_ROOMS, RequestThread::Core);

// emoji: the reaction to add or remove
VANTOREL_REQUEST(ToggleEmojiReactionReq, "ToggleEmojiReactionReq", CommonHeaderType::TOGGLE_EMOJI_REACTION,
                 RequestThread::Core, (std::shared_ptr<MessageNormal>, Message), (std::string, Emoji));

VANTOREL_REQUEST(RoomSetDraftReq, "RoomSetDraftReq", CommonHeaderType::ROOM_SET_DRAFT, RequestThread::Core,
                 (std::shared_ptr<Room>, Room), (std::shared_ptr<MessageNormal>, Draft));

VANTOREL_REQUEST(RoomGetDraftReq, "RoomGetDraftReq", CommonHeaderType::ROOM_GET_DRAFT, RequestThread::Core,
                 (std::shared_ptr<Room>, Room));

VANTOREL_REQUEST(RoomDeleteDraftReq, "RoomDeleteDraftReq", CommonHeaderType::ROOM_DELETE_DRAFT,
                 RequestThread::Core, (std::shared_ptr<Room>, Room));

// admin: nonzero grants admin rights, zero revokes them
VANTOREL_REQUEST(RoomSetAdminReq, "RoomSetAdminReq", CommonHeaderType::ROOM_SET_ADMIN, RequestThread::Core,
                 (std::shared_ptr<Room>, Room), (std::shared_ptr<Participant>, Participant),
                 (int32_t, Admin));

VANTOREL_REQUEST(DeleteAttachmentFileReq, "DeleteAttachmentFileReq", CommonHeaderType::DELETE_ATTACHMENT_FILE,
                 RequestThread::Core, (std::string, AttachmentId));

// --- events -------------------------------------------------------------------------------

// A room was created or deleted, or a hidden room became visible again.
VANTOREL_EVENT(RoomListUpdated, "RoomListUpdated", CommonHeaderType::ROOM_LIST_UPDATED);

// The visible-duration timer of a read message started.
VANTOREL_EVENT(MessageTimerStarted, "MessageTimerStarted", CommonHeaderType::MESSAGE_TIMER_STARTED,
               (std::shared_ptr<MessageNormal>, Message));

VANTOREL_EVENT(FavoriteRoomsUpdated, "FavoriteRoomsUpdated", CommonHeaderType::FAVORITE_ROOMS_UPDATED);

} // namespace vantorel
