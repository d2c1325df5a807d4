#pragma once

#include "communication-sdk/SecureString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class Attachment;
class BaseParticipant;
class Message;
class MessageMetadata;
class Participant;
class Team;

// How the SIP transport reports chat events to the chat handler and asks it for data.
// Every operation is called on the core thread, from inside the transport's iteration.
// The room id is the SDK's own id of a room, the server room id the chat room's
// conference address; the message id is the SDK's own id of a message, the global id the
// one the SIP stack gave it. Times are milliseconds since the epoch. The order of the
// operations is part of the contract.
class ChatCallbackHandler {
public:
    using Participants = std::vector<std::shared_ptr<Participant>>;
    using BaseParticipants = std::vector<std::shared_ptr<BaseParticipant>>;

    virtual ~ChatCallbackHandler() = default;

    // A chat room was created; roomId may be empty. Returns the room id it is filed under.
    virtual std::string onRoomCreated(std::string roomId, std::string serverRoomId, std::string subject,
                                      BaseParticipants admins, BaseParticipants others) = 0;
    virtual void onRoomCreationFailed(std::string roomId) = 0;
    // An own message sent from this device reached the server; roomId is empty.
    virtual void onMessageDelivered(std::string messageId, std::string roomId, int64_t time,
                                    std::string globalId) = 0;
    // secured: not used
    virtual void onMessageSendFailed(std::string messageId, std::string globalId, bool secured) = 0;
    // The transport refuses to resend the message.
    virtual void onResendStopped(std::string globalId) = 0;
    virtual void onRoomJoined(std::string roomId) = 0;
    // A received message has been handled completely.
    virtual void storeReceivedGlobalId(std::string globalId) = 0;
    // format: 1 plain text, 2 markdown; metadata may be empty; replyToGlobalId is empty for
    // a message that replies to none.
    virtual void onMessageReceived(std::string roomId, std::string senderUserId, std::string content,
                                   int64_t sentTime, std::vector<std::shared_ptr<Attachment>> attachments,
                                   std::shared_ptr<MessageMetadata> metadata, std::string globalId,
                                   std::string replyToGlobalId, bool decryptable, int32_t format) = 0;
    // Reactions, deletes, edits and participant lists carry secured: whether the message
    // came end-to-end encrypted, so that its sender is vouched for by the key service. In an
    // encrypted room the transport passes on only secured ones.
    // added: true for a reaction, false for its removal
    virtual void onReactionReceived(std::string globalId, std::string emoji, std::string targetGlobalId,
                                    std::string roomId, std::shared_ptr<Participant> sender, bool added,
                                    bool secured) = 0;
    // The room and the sender come with a delete or an edit, so that only the author's
    // are applied.
    virtual void onMessageDeleteReceived(std::string globalId, std::string targetGlobalId, std::string roomId,
                                         std::shared_ptr<Participant> sender, bool secured) = 0;
    virtual void onMessageEditReceived(std::string globalId, std::string targetGlobalId, std::string newText,
                                       std::string roomId, std::shared_ptr<Participant> sender,
                                       bool secured) = 0;
    virtual void onSubjectChanged(std::string roomId, std::string subject, int64_t time) = 0;
    // The id of the room whose server room id contains the text; empty when none.
    virtual std::string getRoomIdByServerRoomId(std::string text) = 0;
    virtual void transportIsReady() = 0;
    virtual void transportIsNotReady() = 0;
    // One existing chat room while the transport lists them. Returns its room id.
    virtual std::string onRoomFound(std::string serverRoomId, std::string subject, BaseParticipants admins,
                                    BaseParticipants others, bool ownAdmin) = 0;
    // The participant of a SIP address, made when unknown; the display name split in two.
    virtual std::shared_ptr<Participant> getParticipantFromSip(std::string sipAddress, std::string firstPart,
                                                               std::string secondPart) = 0;
    virtual std::shared_ptr<Team> getTeam(std::string teamId) = 0;
    virtual std::string getLimeServerUrl() = 0;
    virtual std::string getAttachmentUploadUrl() = 0;
    virtual std::string getAttachmentDownloadUrl() = 0;
    // An attachment from a received local file.
    virtual std::shared_ptr<Attachment> createAttachment(std::string filePath, std::string mimeType,
                                                         std::string mimeSubtype) = 0;
    // The record of an attachment that a later download fills; declaredSize is the size the
    // sender gives the file.
    virtual std::shared_ptr<Attachment> createAttachmentForDownload(std::string transportMessageId,
                                                                    std::string transportAttachmentId,
                                                                    std::string fileName, uint64_t declaredSize) = 0;
    virtual std::shared_ptr<MessageMetadata> getMessageMetadata(std::shared_ptr<Message> message) = 0;
    // Plain content of the running download; an empty chunk ends it.
    virtual void onAttachmentDownloaded(std::string transportAttachmentId, SecureBytes chunk,
                                        std::string mimeType, std::string mimeSubtype) = 0;
    // Plain content of an attachment being uploaded, from the offset; empty when the
    // attachment cannot be found or read, which ends the upload.
    virtual SecureBytes readAttachmentChunk(std::string attachmentId, uint64_t offset, uint64_t size) = 0;
    virtual void onParticipantRemoved(std::string roomId, std::shared_ptr<Participant> participant,
                                      int64_t time) = 0;
    virtual void onParticipantAdded(std::string roomId, std::shared_ptr<Participant> participant,
                                    int64_t time) = 0;
    virtual void onParticipantDeviceRemoved() = 0;
    virtual void onRoomDeleted(std::string roomId) = 0;
    virtual void onRoomLeft(std::string roomId) = 0;
    virtual void onFullStateReceived(std::string roomId) = 0;
    // A message in a chat room without the conference capability.
    virtual void onLiveChatMessageReceived(std::shared_ptr<Participant> sender) = 0;
    // sender: who sent the list, so that only an administrator's is taken.
    virtual void onParticipantInfoReceived(std::string roomId, std::shared_ptr<Participant> sender,
                                           Participants participants, std::vector<std::shared_ptr<Team>> teams,
                                           bool secured) = 0;
    // The download of an attachment of the received message (its local id) failed.
    virtual void onAttachmentDownloadFailed(std::string messageId) = 0;
    // Who is typing in the room now; empty: nobody.
    virtual void onComposeReceived(std::string roomId, Participants composers) = 0;
    // percent: 0 to 100
    virtual void onAttachmentProgress(std::string messageId, std::string transportAttachmentId,
                                      int32_t percent) = 0;
    // sipAddress: "sip:" user "@" domain of the member whose device joined
    virtual void onParticipantDeviceAdded(std::string roomId, std::string sipAddress) = 0;
    virtual void onMessageDeliveredTo(std::string globalId, std::shared_ptr<Participant> participant,
                                      int64_t time) = 0;
    virtual void onMessageReadBy(std::string globalId, std::shared_ptr<Participant> participant,
                                 int64_t time) = 0;
    virtual void onAdminChange(std::string roomId, std::shared_ptr<Participant> participant, bool admin) = 0;
    virtual bool isReadStatusForAll() = 0;
    virtual bool isSendDeliveredImdn() = 0;
    virtual bool isInOwnDomain(std::shared_ptr<Participant> participant) = 0;
};

} // namespace vantorel
