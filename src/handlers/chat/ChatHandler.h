#pragma once

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Request.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "misc/SerialWorker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Attachment;
class AttachmentThumbnailSetReq;
class BaseParticipant;
class Database;
class DeleteAttachmentFileReq;
class GetAttachmentsReq;
class Event;
class EventSender;
class GetPendingMessagesReq;
class GetRoomListReq;
class MessageList;
class MessageNormal;
class MessengerImpl;
class RequestRouter;
class Room;
class RoomComposeReq;
class RoomAddParticipantsReq;
class RoomDeleteDraftReq;
class RoomDeleteMessageReq;
class RoomDeleteReq;
class RoomEditMessageReq;
class RoomGetAttachmentsReq;
class RoomGetDraftReq;
class RoomMarkAsReadReq;
class RoomQuery;
class RoomRemoveParticipantsReq;
class RoomSetDraftReq;
class RoomSendMessageReq;
class RoomSetAdminReq;
class RoomSetParticipantsReq;
class RoomSetSubjectReq;
class ServerConnectedUpdateReq;
class SyncRoomsReq;
class GetMessagesReq;
class ToggleEmojiReactionReq;
class TransportBase;
class UserDataWasUpdated;

// The chat work of the core thread. It registers one function per chat request type with
// the request router when it is built; the core thread calls those functions, asks
// isIdle on every turn of its loop and runs poll on its tick. The transport reports what
// the SIP stack did through the callback interface, on the core thread as well.
class ChatHandler : public ChatCallbackHandler {
public:
    // Wall-clock milliseconds since the epoch; tests move it by hand.
    using WallClock = std::function<int64_t()>;

    ChatHandler(std::shared_ptr<MessengerImpl> engine, const std::shared_ptr<RequestRouter>& router,
                std::shared_ptr<EventSender> eventSender);
    virtual ~ChatHandler();

    ChatHandler(const ChatHandler&) = delete;
    ChatHandler& operator=(const ChatHandler&) = delete;

    virtual void setTransport(std::shared_ptr<TransportBase> transport);
    virtual void setDatabase(std::shared_ptr<Database> database);
    void setActivityCallback(std::function<void()> callback);
    // False while the handler has work in progress; part of the core thread's busy test.
    virtual bool isIdle();
    // The periodic pass, run between transport turns.
    virtual void poll();

    // 0 none, 1 normal (waits for the spacing), 2 immediate; the level only rises.
    void requestPoll(int32_t level);
    void triggerPoll();
    void setWallClock(WallClock clock);

    // The first millisecond at or after the time that no message of the room has as its
    // sent time.
    int64_t getUniqueSentTime(const std::string& roomId, int64_t time);
    // Whether the own device and every participant (on all of its devices) support room
    // administration. Reads no state of a handler: the engine asks it on the caller's thread.
    static bool isAdminSupportedByAll(MessengerImpl& engine, const std::vector<std::shared_ptr<Participant>>& participants);

    // ---- ChatCallbackHandler ----
    std::string onRoomCreated(std::string roomId, std::string serverRoomId, std::string subject,
                              BaseParticipants admins, BaseParticipants others) override;
    void onRoomCreationFailed(std::string roomId) override;
    void onMessageDelivered(std::string messageId, std::string roomId, int64_t time, std::string globalId) override;
    void onMessageSendFailed(std::string messageId, std::string globalId, bool secured) override;
    void onResendStopped(std::string globalId) override;
    void onRoomJoined(std::string roomId) override;
    void storeReceivedGlobalId(std::string globalId) override;
    void onMessageReceived(std::string roomId, std::string senderUserId, std::string content, int64_t sentTime,
                           std::vector<std::shared_ptr<Attachment>> attachments,
                           std::shared_ptr<MessageMetadata> metadata, std::string globalId,
                           std::string replyToGlobalId, bool decryptable, int32_t format) override;
    void onReactionReceived(std::string globalId, std::string emoji, std::string targetGlobalId, std::string roomId,
                            std::shared_ptr<Participant> sender, bool added, bool secured) override;
    void onMessageDeleteReceived(std::string globalId, std::string targetGlobalId, std::string roomId,
                                 std::shared_ptr<Participant> sender, bool secured) override;
    void onMessageEditReceived(std::string globalId, std::string targetGlobalId, std::string newText,
                               std::string roomId, std::shared_ptr<Participant> sender, bool secured) override;
    void onSubjectChanged(std::string roomId, std::string subject, int64_t time) override;
    std::string getRoomIdByServerRoomId(std::string text) override;
    void transportIsReady() override;
    void transportIsNotReady() override;
    std::string onRoomFound(std::string serverRoomId, std::string subject, BaseParticipants admins,
                            BaseParticipants others, bool ownAdmin) override;
    std::shared_ptr<Participant> getParticipantFromSip(std::string sipAddress, std::string firstPart,
                                                       std::string secondPart) override;
    std::shared_ptr<Team> getTeam(std::string teamId) override;
    std::string getLimeServerUrl() override;
    std::string getAttachmentUploadUrl() override;
    std::string getAttachmentDownloadUrl() override;
    std::shared_ptr<Attachment> createAttachment(std::string filePath, std::string mimeType,
                                                 std::string mimeSubtype) override;
    std::shared_ptr<Attachment> createAttachmentForDownload(std::string transportMessageId,
                                                            std::string transportAttachmentId,
                                                            std::string fileName, uint64_t declaredSize) override;
    std::shared_ptr<MessageMetadata> getMessageMetadata(std::shared_ptr<Message> message) override;
    void onAttachmentDownloaded(std::string transportAttachmentId, SecureBytes chunk, std::string mimeType,
                                std::string mimeSubtype) override;
    SecureBytes readAttachmentChunk(std::string attachmentId, uint64_t offset, uint64_t size) override;
    void onParticipantRemoved(std::string roomId, std::shared_ptr<Participant> participant, int64_t time) override;
    void onParticipantAdded(std::string roomId, std::shared_ptr<Participant> participant, int64_t time) override;
    void onParticipantDeviceRemoved() override;
    void onRoomDeleted(std::string roomId) override;
    void onRoomLeft(std::string roomId) override;
    void onFullStateReceived(std::string roomId) override;
    void onLiveChatMessageReceived(std::shared_ptr<Participant> sender) override;
    void onParticipantInfoReceived(std::string roomId, std::shared_ptr<Participant> sender, Participants participants,
                                   std::vector<std::shared_ptr<Team>> teams, bool secured) override;
    void onAttachmentDownloadFailed(std::string messageId) override;
    void onComposeReceived(std::string roomId, Participants composers) override;
    void onAttachmentProgress(std::string messageId, std::string transportAttachmentId, int32_t percent) override;
    void onParticipantDeviceAdded(std::string roomId, std::string sipAddress) override;
    void onMessageDeliveredTo(std::string globalId, std::shared_ptr<Participant> participant, int64_t time) override;
    void onMessageReadBy(std::string globalId, std::shared_ptr<Participant> participant, int64_t time) override;
    void onAdminChange(std::string roomId, std::shared_ptr<Participant> participant, bool admin) override;
    bool isReadStatusForAll() override;
    bool isSendDeliveredImdn() override;
    bool isInOwnDomain(std::shared_ptr<Participant> participant) override;

    // ---- Expiry and visibility (ChatHandlerExpiry.cpp) ----
    // Recomputes the next expiry and the next visible time; also called on the application's
    // thread when a message's reading time starts.
    void setExpiryTimes();
    // Releases the messages whose not-before time has passed, then expires those whose
    // not-after time has passed. Without force, each half runs only once its next time is due.
    void checkExpiry(bool force);

    // ---- Message pages for the engine (ChatHandlerMessagePages.cpp) ----
    // Loads the request's page and answers it; runs on the SDK thread, reading only the
    // database and the engine.
    void handleGetMessagesRequest(const std::shared_ptr<GetMessagesReq>& request);
    // ---- Look-ups the engine offers the application ----
    // The stored attachment of the id; empty for an unknown or empty id and before the
    // database is set. Any thread.
    std::shared_ptr<Attachment> getAttachment(const std::string& attachmentId);

protected:
    // For test doubles of the core thread: registers nothing.
    ChatHandler();

private:
    using Clock = std::chrono::steady_clock;

    void registerRequestHandlers(RequestRouter& router);
    template <class Typed>
    std::function<void(const RequestPtr&)> makeHandler(void (ChatHandler::*handle)(const std::shared_ptr<Typed>&));

    void handleGetPendingMessagesRequest(const std::shared_ptr<GetPendingMessagesReq>& request);
    void handleServerConnectedUpdateRequest(const std::shared_ptr<ServerConnectedUpdateReq>& request);
    void handleUserDataWasUpdated(const std::shared_ptr<UserDataWasUpdated>& request);
    void handleSyncRoomsRequest(const std::shared_ptr<SyncRoomsReq>& request);
    void syncAllRooms();
    // Types loaded as normal messages: the message itself and the control rows.
    static bool isNormalKind(int type);

    // ---- Room lifecycle (ChatHandlerRooms.cpp) ----
    // The room filed under the server room id (exact match); empty when none.
    std::string lookupRoomIdByServerRoomId(const std::string& serverRoomId);
    // Files a chat room under its local room (a new one when none has it) with its subject and
    // members; on a join the room becomes created with the server room id. The room id.
    std::string updateRoomInDatabase(std::string roomId, const std::string& serverRoomId, const std::string& subject,
                                     const BaseParticipants& admins, const BaseParticipants& others, bool joined,
                                     bool ownAdmin);
    void handleGetRoomListRequest(const std::shared_ptr<GetRoomListReq>& request);
    void handleRoomDeleteRequest(const std::shared_ptr<RoomDeleteReq>& request);
    std::vector<std::shared_ptr<Room>> getRooms(const std::shared_ptr<RoomQuery>& query);
    std::vector<std::shared_ptr<Room>> getAllRooms();
    // A room is deleted in two steps: marked here, deleted by the next poll.
    void markRoomForDeletion(const std::string& roomId);
    void processPendingRoomDeletes();
    void deleteRoom(const std::string& roomId, bool force);
    // Each message of a hidden room is kept, overwritten or removed as the archive features say.
    void hideRoomMessages(const std::string& roomId);
    // Hiding keeps the room row and its members; deleting removes the room, its messages and
    // its files. Posts RoomDeleted and RoomListUpdated either way.
    void deleteRoomInDatabase(const std::string& roomId, bool hide);
    bool isArchiveKept();
    // Once per handler, at the first transport-ready: rooms that never came to life go, rooms
    // the transport no longer has are marked as migrated.
    void sanityCheckRooms();
    void checkPendingRooms(Database& db);
    void checkEmptyRooms(Database& db);
    void checkRoomsAgainstTransport(Database& db);
    // Server room ids of the chat rooms that the transport reported at its last ready.
    std::set<std::string> transportRoomIds_;
    bool firstReadyPending_ = true;

    // ---- Sending (ChatHandlerSending.cpp) ----
    void handleRoomSendMessageRequest(const std::shared_ptr<RoomSendMessageReq>& request);
    // The refusal text of a send request; empty when the message may be sent.
    std::string sendRefusal(const Room& room, bool roomStored, const Room& requestRoom,
                            const MessageNormal& message);
    void storeMessageInRoom(const std::shared_ptr<Room>& room, const std::shared_ptr<MessageNormal>& message,
                            int status);
    void storeMessage(const std::shared_ptr<MessageNormal>& message, int status);
    void createPendingRooms();
    void sendPendingMessages();
    void resendFailedMessages();
    // The time of the message's last registered send failure (0: none), and its failure count.
    struct SendFailures {
        int64_t lastTime = 0;
        int64_t count = 0;
    };
    SendFailures sendFailuresOf(const std::string& messageId);
    void checkUnsentMessages(const std::shared_ptr<Room>& room);
    void sendNormalMessage(const std::shared_ptr<Room>& room, const std::shared_ptr<Message>& message);
    void sendSubjectChange(const std::shared_ptr<Room>& room, const std::shared_ptr<Message>& message);
    void sendParticipantInfo(const std::shared_ptr<Room>& room, const std::shared_ptr<Message>& message);
    void markUnconfirmedForResend();
    void markPendingMessagesErrorSent(const std::string& roomId);
    bool hasUndeliveredParticipantInfo(const std::string& roomId);
    void postDeliveryFailed(const std::string& messageId, const std::shared_ptr<Room>& room);

    // ---- Incoming messages and read state (ChatHandlerIncoming.cpp) ----
    void handleRoomMarkAsReadRequest(const std::shared_ptr<RoomMarkAsReadReq>& request);
    void handleRoomComposeRequest(const std::shared_ptr<RoomComposeReq>& request);
    // The local id and sent time under which a received message is stored, and whether it
    // replaces a placeholder; nullopt when it is dropped.
    struct ReceivedSlot {
        std::string localId;
        int64_t sent = 0;
        bool update = false;
    };
    std::optional<ReceivedSlot> receivedSlot(const std::string& roomId, const std::string& senderUserId,
                                             const std::string& globalId, int64_t sentTime, bool decryptable);
    // Links the message to the one it replies to when that one is of the same room; the id
    // of the linked message, empty when none.
    std::string linkReply(const std::string& replyGlobalId, const std::string& messageId, const std::string& roomId);
    void unhideRoom(const std::shared_ptr<Room>& room);
    void handleMessageStatusReport(bool read, const std::string& globalId,
                                   const std::shared_ptr<Participant>& participant, int64_t time);

    // ---- Shared look-ups ----
    std::shared_ptr<Room> getRoom(const std::string& roomId);
    std::shared_ptr<Message> getMessage(const std::string& messageId);
    std::shared_ptr<MessageNormal> getNormalMessage(const std::string& messageId, bool onlyTypeNormal);
    std::shared_ptr<Room> getRoomByGlobalId(const std::string& globalId);
    std::shared_ptr<MessageNormal> getMessageByGlobalId(const std::string& globalId);
    std::shared_ptr<Participant> getOwnParticipant();
    std::string ownUserId();
    int getRoomStatus(const std::string& roomId);
    void reloadRoom(const std::shared_ptr<Room>& room);
    int64_t now() const;

    MessageList getPendingMessages(bool allTypes);
    bool isBusy();
    void notifyActivity();
    void send(const std::shared_ptr<Event>& event);
    std::shared_ptr<Database> database() const;

    // Weak: the engine holds the handler until it stops.
    std::weak_ptr<MessengerImpl> engine_;
    std::shared_ptr<TransportBase> transport_;
    std::shared_ptr<EventSender> eventSender_;
    // Set on the thread that opens the main database, read on the core thread.
    mutable std::mutex databaseMutex_;
    std::shared_ptr<Database> database_;
    int32_t pollLevel_ = 0;
    bool transportReady_ = false;
    bool serverConnected_ = false;
    Clock::time_point lastPollTime_ = Clock::now();
    std::function<void()> activityCallback_;
    std::optional<bool> busyCache_;
    std::shared_ptr<Participant> ownParticipant_;
    // Room id to the id of the subject-change message handed to the transport.
    std::map<std::string, std::string> pendingSubjectChanges_;
    WallClock wallClock_;

    // ---- Edits, deletions and reactions (ChatHandlerEdits.cpp) ----
    void handleRoomDeleteMessageRequest(const std::shared_ptr<RoomDeleteMessageReq>& request);
    void handleRoomEditMessageRequest(const std::shared_ptr<RoomEditMessageReq>& request);
    void handleToggleEmojiReactionRequest(const std::shared_ptr<ToggleEmojiReactionReq>& request);
    // The refusal text of an edit; empty when the edit may go ahead.
    std::string editRefusal(const std::shared_ptr<MessageNormal>& message, const std::shared_ptr<Room>& room,
                            const std::string& text);
    // Stores an own control message (pending, sent and read now) and returns its id.
    std::string storeControlMessage(const std::string& roomId, int type, const std::string& content, int format,
                                    const std::string& replyId);
    // Removes a message with its attachment rows, links and edit history, and the files of
    // its attachments that are not in keep.
    void deleteMessage(const std::string& messageId, const std::vector<std::shared_ptr<Attachment>>& keep);
    // Deletes, or keeps as deleted, a message as the two keep features say.
    void deleteMessageLocally(const std::string& messageId);
    void deleteDrafts(const std::shared_ptr<Room>& room, const std::vector<std::shared_ptr<Attachment>>& keep);
    void applyEdit(const std::string& messageId, const std::string& text);
    bool hasOwnReaction(const std::string& messageId, const std::string& emoji);
    // Removes the undecryptable placeholder that a control message left when it first failed
    // to decrypt; true when there was one.
    bool removeControlPlaceholder(const std::string& globalId, const std::string& roomId,
                                  const std::shared_ptr<Participant>& sender);
    // The normal message that a received edit or deletion may change: stored under the global
    // id, in the room the control message came in, and written by its sender. Empty otherwise.
    std::shared_ptr<MessageNormal> changeableTarget(const std::string& targetGlobalId, const std::string& roomId,
                                                    const std::shared_ptr<Participant>& sender, const char* what);
    bool isFeatureOn(int feature);

    // ---- Expiry and visibility (ChatHandlerExpiry.cpp) ----
    void checkExpiryVisible(bool force);
    void checkExpiryExpired(bool force);
    // Files a copy of a received message that has become visible; the original points to it.
    void releaseWithCopy(const std::string& messageId);
    void expireMessage(const std::string& messageId, bool keepContent);
    void updateNextVisible();
    void updateNextExpiry();
    void postExpiryUpdate(const std::string& messageId, int kind);
    // Whether the time (milliseconds) is set and lies strictly before now.
    bool isDue(int64_t time) const;
    // Both 0 until the first forced check or setExpiryTimes; written on either thread.
    std::atomic<int64_t> nextVisibleTime_{0};
    std::atomic<int64_t> nextExpiryTime_{0};

    // ---- Drafts (ChatHandlerDrafts.cpp) ----
    void handleRoomSetDraftRequest(const std::shared_ptr<RoomSetDraftReq>& request);
    void handleRoomGetDraftRequest(const std::shared_ptr<RoomGetDraftReq>& request);
    void handleRoomDeleteDraftRequest(const std::shared_ptr<RoomDeleteDraftReq>& request);
    // The room loaded again by its id for an answer; the object itself when it is not stored.
    std::shared_ptr<Room> freshRoom(const std::shared_ptr<Room>& room);

    // ---- Membership, synchronisation with the transport, subjects and direct-room names
    //      (ChatHandlerMembership.cpp, ChatHandlerMembershipSync.cpp, ChatHandlerSubjects.cpp) ----
    void handleRoomSetParticipantsRequest(const std::shared_ptr<RoomSetParticipantsReq>& request);
    void handleRoomAddParticipantsRequest(const std::shared_ptr<RoomAddParticipantsReq>& request);
    void handleRoomRemoveParticipantsRequest(const std::shared_ptr<RoomRemoveParticipantsReq>& request);
    void handleRoomSetAdminRequest(const std::shared_ptr<RoomSetAdminReq>& request);
    void handleRoomSetSubjectRequest(const std::shared_ptr<RoomSetSubjectReq>& request);
    // The admins and non-admins a set or add request asks for; a list without roles gets one
    // role for all its members.
    std::pair<BaseParticipantList, BaseParticipantList> requestedRoles(const Room& room, const BaseParticipantList& admins,
                                                                       const BaseParticipantList& nonAdmins,
                                                                       const BaseParticipantList& mixed, bool adding);
    bool isParticipantChangeAllowed(const Room& room, const BaseParticipantList& admins,
                                    const BaseParticipantList& nonAdmins, bool adding);
    int32_t maxRoomParticipants();
    void setRoomMembers(const std::string& roomId, BaseParticipantList admins, BaseParticipantList nonAdmins,
                        bool sync);
    void addBaseParticipantToRoom(const std::shared_ptr<Room>& room, const std::shared_ptr<BaseParticipant>& member,
                                  bool admin);
    void removeBaseParticipantFromRoom(const std::shared_ptr<Room>& room,
                                       const std::shared_ptr<BaseParticipant>& member);
    void participantChange(int change, const std::string& roomId, const std::shared_ptr<BaseParticipant>& member,
                           bool admin);
    // Writes the change; true when membership changed.
    bool storeParticipantChange(const Room& room, const std::shared_ptr<BaseParticipant>& member, bool adding,
                                bool admin);
    void insertParticipantChangeMessage(int change, const std::string& roomId,
                                        const std::shared_ptr<BaseParticipant>& member, int64_t time, bool keep);
    void syncRoomMembership(const std::shared_ptr<Room>& room, bool announce);
    // A direct room whose partner left gets the partner back while the partner can still chat.
    void recoverDirectRoom(const std::shared_ptr<Room>& room);
    void insertParticipantInfoMessage(const std::string& roomId, bool insert);
    bool isRoomAdministrator(const Room& room, const std::shared_ptr<Participant>& participant);
    void handleTransportParticipantChange(int change, const std::shared_ptr<Room>& room,
                                          const std::shared_ptr<Participant>& participant, int64_t time);
    void syncAdminStates(const std::string& roomId, bool trustTransport);
    bool setSubject(const std::string& subject, const std::shared_ptr<Room>& room, bool force);
    bool isSubjectChangeNeeded(const Room& room, const std::string& subject);
    void storeSubjectChange(const std::string& messageId, const std::string& roomId, const std::string& subject);
    void migrateToDirectRooms();
    void resolveDuplicateDirectRooms(const std::shared_ptr<Room>& room);
    void setDuplicateRoomSubject(const std::shared_ptr<Room>& room, int number);
    std::string getDirectRoomName(const Room& room);
    // The direct rooms (or team rooms) of one member in which someone can receive messages.
    std::vector<std::shared_ptr<Room>> getRoomsWithMember(const std::shared_ptr<BaseParticipant>& member);
    // The rooms, with or without messages, whose members are exactly those of the room.
    size_t countRoomsWithSameMembers(const Room& room);

    // Room id + "." + a member's SIP address to when the transport last reported the member
    // added (0 after a removal).
    std::map<std::string, int64_t> participantAddedTimes_;

    // ---- Attachments (ChatHandlerAttachments.cpp) ----
    // One transfer's progress as last reported and as last posted to the application.
    struct AttachmentProgressEntry {
        std::string transportAttachmentId;
        std::string messageId;
        int32_t percent = 0;
        int64_t lastPosted = 0;
        int64_t lastUpdated = 0;
    };
    std::string endpointUrl(const char* name);
    void handleRoomGetAttachmentsRequest(const std::shared_ptr<RoomGetAttachmentsReq>& request);
    void handleGetAttachmentsRequest(const std::shared_ptr<GetAttachmentsReq>& request);
    void handleAttachmentThumbnailSetRequest(const std::shared_ptr<AttachmentThumbnailSetReq>& request);
    void handleDeleteAttachmentFileRequest(const std::shared_ptr<DeleteAttachmentFileReq>& request);
    // Moves each attachment's bytes into the encrypted storage and files it under the message.
    void insertAttachments(const std::vector<std::shared_ptr<Attachment>>& attachments, const std::string& messageId);
    // The same for a received message; returns the files the SIP stack handed over, which
    // removeHandedOverFiles deletes once the message's rows are committed.
    std::vector<std::string> insertReceivedAttachments(const std::vector<std::shared_ptr<Attachment>>& attachments,
                                                       const std::string& messageId);
    void removeHandedOverFiles(const std::vector<std::string>& paths);
    // The poll pass: starts the next waiting download, newest message first, one at a time.
    void checkAttachments();
    // True when a download of the message's attachments started.
    bool startNextDownload(const MessageNormal& message);
    bool startDownload(const MessageNormal& message, const std::shared_ptr<Attachment>& attachment);
    void takeDownloadContentType(const std::string& mimeType, const std::string& mimeSubtype);
    // Adds a piece of the running download to the batch, which goes to the writer once full.
    void batchDownloadPiece(const SecureBytes& piece);
    void storeDownloadBatch();
    // Gives up the pieces of the running download not yet stored.
    void dropDownloadPieces();
    // The attachment size limit in bytes.
    uint64_t downloadSizeLimit();
    // The running download passed the size limit: it fails, and its partial file goes.
    void failOversizedDownload();
    // Whether the running download's attachment is still stored and waits for its data.
    bool isDownloadStillWanted(const Attachment& attachment);
    // A deleted or expired attachment's running download stops: see abandonDownload.
    void stopDownloadOf(const Attachment& attachment);
    // Forgets the running download: its pieces and partial file go, and whatever the
    // transport still reports for it is ignored.
    void abandonDownload();
    // Removes the attachment's files, a partial download's included.
    void deleteAttachmentFiles(Attachment& attachment);
    void countDownloadFailure();
    // Downloads interrupted by the transport wait again.
    void requeueAttachmentDownloads();
    void postDownloadUpdate(const Attachment& attachment, bool success);
    void removeUploadAttachment(const Attachment& attachment);
    // Attachments above the size limit fail before their message is sent.
    void markOversizedAttachments(const MessageNormal& message);
    void recordAttachmentProgress(const std::string& messageId, const std::string& transportAttachmentId,
                                  int32_t percent);
    void flushAttachmentProgress();
    void postAttachmentProgress(const AttachmentProgressEntry& entry);
    bool markAttachmentAsDeleted(const std::shared_ptr<Attachment>& attachment, bool keepAttachmentForArchiving);
    // Without the deleted ones; locations only when asked for.
    std::vector<std::shared_ptr<Attachment>> getRoomAttachments(const std::string& roomId, bool includeLocations);
    std::vector<std::shared_ptr<Attachment>> getAllAttachments(bool includeLocations);

    std::shared_ptr<Attachment> currentDownload_;
    // The next data of the running download is its first.
    bool downloadFirstChunk_ = false;
    // The bytes the running download has received so far.
    uint64_t downloadedBytes_ = 0;
    std::string lastFailedDownload_;
    uint8_t downloadFailCount_ = 0;
    // Attachment id to the object whose bytes the transport reads for an upload; an object
    // keeps its file open between reads.
    std::map<std::string, std::shared_ptr<Attachment>> uploadAttachments_;
    // Message id + "-" + transport attachment id.
    std::map<std::string, AttachmentProgressEntry> attachmentProgress_;
    // Pieces come a TLS record (16 KiB) at a time; they go to the writer in batches, so that
    // the transport's thread hands over, and wakes the writer, once per batch, and the writer
    // opens the file once per batch.
    SecureBytes downloadBatch_;
    // Stores the running download's batches off the transport's thread: about 1 MiB of plain
    // bytes waits at most (in wiping buffers) before the transport waits for the writer.
    SerialWorker downloadStore_{"AttachmentStore", 4};
};

} // namespace vantorel
