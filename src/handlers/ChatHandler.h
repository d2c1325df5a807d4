#pragma once

#include "handlers/ChatCallbackHandler.h"
#include "threads/Request.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class Attachment;
class AttachmentThumbnailSetReq;
class Database;
class DeleteAttachmentFileReq;
class GetAttachmentsReq;
class Event;
class EventSender;
class GetPendingMessagesReq;
class MessageList;
class MessageNormal;
class MessengerImpl;
class RequestRouter;
class Room;
class RoomComposeReq;
class RoomGetAttachmentsReq;
class RoomMarkAsReadReq;
class RoomSendMessageReq;
class ServerConnectedUpdateReq;
class SyncRoomsReq;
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
                                                            std::string fileName) override;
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

protected:
    // For test doubles of the core thread: registers nothing.
    ChatHandler();

private:
    using Clock = std::chrono::steady_clock;

    void registerRequestHandlers(RequestRouter& router);
    template <class Typed>
    std::function<void(const RequestPtr&)> makeHandler(void (ChatHandler::*handle)(const std::shared_ptr<Typed>&));
    // Types whose handling this build does not have: logged and answered, never dropped.
    void answerNotAvailable(const RequestPtr& request);

    void handleGetPendingMessagesRequest(const std::shared_ptr<GetPendingMessagesReq>& request);
    void handleServerConnectedUpdateRequest(const std::shared_ptr<ServerConnectedUpdateReq>& request);
    void handleUserDataWasUpdated(const std::shared_ptr<UserDataWasUpdated>& request);
    void handleSyncRoomsRequest(const std::shared_ptr<SyncRoomsReq>& request);
    void syncAllRooms();
    // A callback whose topic this build does not have: logged, never dropped silently.
    static void callbackNotAvailable(const char* name);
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
    std::string linkReply(const std::string& replyGlobalId, const std::string& messageId);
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
    // The same for a received message; files the SIP stack handed over are removed afterwards.
    void insertReceivedAttachments(const std::vector<std::shared_ptr<Attachment>>& attachments,
                                   const std::string& messageId);
    // The poll pass: starts the next waiting download, newest message first, one at a time.
    void checkAttachments();
    // True when a download of the message's attachments started.
    bool startNextDownload(const MessageNormal& message);
    bool startDownload(const MessageNormal& message, const std::shared_ptr<Attachment>& attachment);
    void takeDownloadContentType(const std::string& mimeType, const std::string& mimeSubtype);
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
    std::shared_ptr<Attachment> getAttachment(const std::string& attachmentId);
    // Without the deleted ones; locations only when asked for.
    std::vector<std::shared_ptr<Attachment>> getRoomAttachments(const std::string& roomId, bool includeLocations);
    std::vector<std::shared_ptr<Attachment>> getAllAttachments(bool includeLocations);

    std::shared_ptr<Attachment> currentDownload_;
    // The next data of the running download is its first.
    bool downloadFirstChunk_ = false;
    std::string lastFailedDownload_;
    uint8_t downloadFailCount_ = 0;
    // Attachment id to the object whose bytes the transport reads for an upload; an object
    // keeps its file open between reads.
    std::map<std::string, std::shared_ptr<Attachment>> uploadAttachments_;
    // Message id + "-" + transport attachment id.
    std::map<std::string, AttachmentProgressEntry> attachmentProgress_;
};

} // namespace vantorel
