// Chat messages: building and sending the SDK's messages, the participant list and
// attachment downloads, and decoding received chat messages for the chat handler.

#include "communication-sdk/Attachment.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Team.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/markdown/MarkdownParser.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "objects/MessageMetadata.h"
#include "transports/linphone/LinphoneTexts.h"
#include "transports/linphone/LinphoneTransport.h"

#include <variant>

namespace vantorel {

namespace {

// Serves as the rendering callback that sendMessageInRoom hands to ChatWireFormat::encode. A new
// parser is made for each call, so nothing carries over from one message to the next.
std::string renderPlain(const std::string& markdown) {
    MarkdownParser parser;
    return parser.toPlainText(markdown);
}

// Turns one wire content into the SDK's form and attaches it to the chat message. Plain text takes
// the SDK's own text call; a file or another text type, such as text/markdown, needs a
// LinphoneContent built by hand.
void addContent(LinphoneCore* core, LinphoneChatMessage* chatMessage, const WireContent& wire) {
    if (!wire.isFileTransfer && wire.type == "text" && wire.subtype == "plain") {
        linphone_chat_message_add_utf8_text_content(chatMessage, wire.text.c_str());
        return;
    }
    LinphoneContent* content = linphone_core_create_content(core);
    linphone_content_set_type(content, wire.type.c_str());
    linphone_content_set_subtype(content, wire.subtype.c_str());
    // A file transfer carries its name and size here and no body, so wire.text is ignored on this
    // branch.
    if (wire.isFileTransfer) {
        linphone_content_set_name(content, wire.name.c_str());
        linphone_content_set_size(content, wire.size);
        linphone_chat_message_add_file_content(chatMessage, content);
    } else {
        // A content with empty text is still attached, with its type and subtype but no body, so
        // the type alone can carry meaning to the receiver.
        if (!wire.text.empty()) {
            linphone_content_set_utf8_text(content, wire.text.c_str());
        }
        linphone_chat_message_add_content(chatMessage, content);
    }
    // linphone_core_create_content returned a reference that belongs to this function. It is
    // released after either branch, once the message holds the content itself.
    linphone_content_unref(content);
}

// The receiving counterpart of addContent: copies what the decoder needs out of the SDK's content,
// so the result stays valid after the chat message is released.
WireContent wireContentOf(const LinphoneContent* content) {
    // Every content that is no file carries UTF-8 text, the program's own types included.
    const bool isText = !linphone_content_is_file_transfer(content) && !linphone_content_is_file(content);
    // A file not yet downloaded is its transfer's description: the size its sender gives is
    // the file's, the content's own is the description's.
    const bool isFileTransfer = linphone_content_is_file_transfer(content) != FALSE;
    // For a file, text stays empty whether or not it has been downloaded; isFileTransfer and
    // isFile tell the two stages apart.
    return WireContent{.type = textOf(linphone_content_get_type(content)),
                       .subtype = textOf(linphone_content_get_subtype(content)),
                       .text = isText ? textOf(linphone_content_get_utf8_text(content)) : std::string(),
                       .name = textOf(linphone_content_get_name(content)),
                       .size = isFileTransfer ? linphone_content_get_file_size(content)
                                              : linphone_content_get_size(content),
                       .isFileTransfer = isFileTransfer,
                       .isFile = linphone_content_is_file(content) != FALSE,
                       .filePath = textOf(linphone_content_get_file_path(content))};
}

const char* stateName(LinphoneChatMessageState state) {
    return linphone_chat_message_state_to_string(state);
}

// Tells what the room demands, not how one message travelled: processReceivedMessage combines it
// with linphone_chat_message_is_secured, which is asked per message.
bool isEncryptedRoom(LinphoneChatRoom* room) {
    return linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesEncrypted);
}

} // namespace

// Answers false when there is no core, no default account or no identity address, so a resend in
// that condition is refused rather than sent under a doubtful sender.
bool LinphoneTransport::isSentFromThisDevice(LinphoneChatMessage* message) const {
    LinphoneAccount* account = mCore != nullptr ? linphone_core_get_default_account(mCore) : nullptr;
    const LinphoneAddress* identity =
        account != nullptr
            ? linphone_account_params_get_identity_address(linphone_account_get_params(account))
            : nullptr;
    // The identity carries the account's display name and the message's From does not:
    // user, domain and port decide.
    return linphone_chat_message_is_outgoing(message) && identity != nullptr &&
           linphone_address_weak_equal(linphone_chat_message_get_from_address(message), identity);
}

// The chat message to send again for a resend, with the reason a resend is refused.
LinphoneChatMessage* LinphoneTransport::chatMessageForResend(LinphoneChatRoom* room,
                                                             const OutgoingChatMessage& message,
                                                             bool& refused) {
    // A null result has two meanings, and refused separates them: false lets the caller build a
    // new chat message, true means the resend was stopped and already reported.
    refused = false;
    // The lookup returns a reference. Every path below must either release it or pass it on to the
    // caller.
    LinphoneChatMessage* existing = linphone_chat_room_find_message(room, message.globalId.c_str());
    if (existing == nullptr) {
        return nullptr;
    }
    const LinphoneChatMessageState state = linphone_chat_message_get_state(existing);
    // Both conditions count. An id still in the set whose message has since moved to another
    // state, such as Delivered, is not replaced, because a member may have it.
    const bool failedOnThisSide =
        state == LinphoneChatMessageStateNotDelivered && mFailedOnThisSide.count(message.globalId) > 0;
    if (!isSentFromThisDevice(existing)) {
        VLOG(1, "Message was not sent from this device");
        refused = true;
    } else if (state != LinphoneChatMessageStateIdle && state != LinphoneChatMessageStateNotDelivered) {
        // Only Idle and NotDelivered may be sent again. A message in progress or already delivered
        // would otherwise go out twice.
        VLOG(1, "Linphone chat message has wrong state (%s) for resend", stateName(state));
        refused = true;
    } else if (message.hasAnyAttachment && !failedOnThisSide) {
        // liblinphone cannot send the files of a message again; a new chat message (below)
        // uploads them afresh, but only one that no member has may be replaced.
        VLOG(1, "Chat message has attachments. Resend of attachments does not work, so stop resending this.");
        // For example, a message with a file in state NotDelivered is refused here if its id is
        // not in mFailedOnThisSide; if the id is there, it passes on to be replaced below.
        refused = true;
    }
    // The common exit of the three refusals: the reference is released and the handler told once,
    // so the caller has only to return.
    if (refused) {
        linphone_chat_message_unref(existing);
        mChatCallbackHandler->onResendStopped(message.globalId);
        return nullptr;
    }
    if (failedOnThisSide) {
        // Sent again, a message that failed on this side (its encryption with the key server
        // away) fails again in the same state, which liblinphone does not report: it would
        // stay "sent" for good. Nobody has it: a new chat message takes its place, with its
        // files uploaded again.
        mFailedOnThisSide.erase(message.globalId);
        VLOG(1, "Message %s never reached a member: sent as a new chat message", message.messageId.c_str());
        // The deletion comes before the release because it still needs the message. The null
        // result, with refused false, then makes sendMessageInRoom encode and create the message
        // afresh.
        linphone_chat_room_delete_message(room, existing);
        linphone_chat_message_unref(existing);
        return nullptr;
    }
    // Only a message that is really reused gets here. It does not pass through createChatMessage,
    // so the header is added at this point.
    linphone_chat_message_add_custom_header(existing, ChatWireFormat::kPriorityHeader,
                                            ChatWireFormat::kNonUrgent);
    // The lookup's reference goes to the held list.
    return existing;
}

// Builds the SDK's message from the encoded one without sending it. The caller owns the returned
// reference, which sendMessageInRoom passes to keepMessage.
LinphoneChatMessage* LinphoneTransport::createChatMessage(LinphoneChatRoom* room, const WireMessage& wire) {
    LinphoneChatMessage* chatMessage = nullptr;
    if (!wire.replyToGlobalId.empty()) {
        LinphoneChatMessage* target = linphone_chat_room_find_message(room, wire.replyToGlobalId.c_str());
        if (target != nullptr) {
            // The reply link is made when the message is created, so the target must be looked up
            // first. The lookup's reference is needed only for this call.
            chatMessage = linphone_chat_room_create_reply_message(room, target);
            linphone_chat_message_unref(target);
        }
        // A missing target does not stop the message: it falls through to the empty message below
        // and goes out without the SDK's reply link.
        if (chatMessage == nullptr) {
            VLOG_WARNING("Could not find reply message");
        }
    }
    if (chatMessage == nullptr) {
        chatMessage = linphone_chat_room_create_empty_message(room);
    }
    VLOG(1, "Participants: %d", linphone_chat_room_get_nb_participants(room));
    for (const WireContent& content : wire.contents) {
        addContent(mCore, chatMessage, content);
    }
    if (wire.nonUrgent) {
        linphone_chat_message_add_custom_header(chatMessage, ChatWireFormat::kPriorityHeader,
                                                ChatWireFormat::kNonUrgent);
    }
    return chatMessage;
}

// A SIP message must fit whole in the registrar's read buffer of its connection (1 MiB in
// ours): a longer one ends the connection, and the registration with it. The texts of a
// message (a markdown text travels twice, as source and rendering, and encryption adds to
// it) stay well inside that.
bool LinphoneTransport::isTooLong(const WireMessage& wire, const std::string& messageId) {
    // Counts bytes, not characters, over all contents: a source of 300 bytes and a rendering of
    // 250 make 550, and an accented letter in UTF-8 counts as two or more. The size of an attached
    // file is not part of the sum.
    size_t textBytes = 0;
    for (const WireContent& content : wire.contents) {
        textBytes += content.text.size();
    }
    // The limit is inclusive: a text of exactly kMaxTextBytes is still sent, one byte more is
    // refused.
    if (textBytes <= kMaxTextBytes) {
        return false;
    }
    VLOG_ERROR("Message %s is too long to send: %zu bytes of text, at most %zu", messageId.c_str(), textBytes,
               kMaxTextBytes);
    return true;
}

// An encrypted room sends nothing while the key service is off: liblinphone would send
// the message in the clear, which no member can take as authentic. The message stays
// pending and is tried again.
bool LinphoneTransport::mayNotSendInClear(LinphoneChatRoom* room, const std::string& messageId,
                                          const std::string& globalId) {
    // Only an encrypted room with the encryption switched off is held back; a room that is not
    // encrypted passes whatever the state of the key service.
    if (!isEncryptedRoom(room) || linphone_core_lime_x3dh_enabled(mCore)) {
        return false;
    }
    VLOG_ERROR("Encrypted room %s cannot send message %s: end-to-end encryption is off",
               getRoomId(room).c_str(), messageId.c_str());
    // The failure is reported here, so callers only return. They must have checked
    // mChatCallbackHandler before calling.
    mChatCallbackHandler->onMessageSendFailed(messageId, globalId, false);
    return true;
}

// liblinphone keeps nothing that is sent in a group room before its session with the focus
// is up: the message would be lost without a word. It stays pending and is sent once joined.
bool LinphoneTransport::notJoinedYet(LinphoneChatRoom* room, const std::string& roomId) const {
    // A room without the conference capability has no focus to join, so it is ready at once. A
    // group room that is not joined is only logged: unlike mayNotSendInClear, the handler hears
    // nothing.
    if (!linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesConference) ||
        getRoomJoinedFlag(room)) {
        return false;
    }
    VLOG_WARNING("Room %s is not ready to send. It has not been joined yet.", roomId.c_str());
    return true;
}

// Finds a message that was handed to the SDK before but whose global id the caller does not know.
// The key is the local message id that sendMessageInRoom stores as app data. The caller must
// release or pass on the returned reference.
LinphoneChatMessage* LinphoneTransport::findEarlierAttempt(LinphoneChatRoom* room,
                                                           const std::string& messageId) {
    // A message sent just before a restart is among the room's latest.
    constexpr int kRecentMessages = 200;
    bctbx_list_t* history = linphone_chat_room_get_history(room, kRecentMessages);
    LinphoneChatMessage* found = nullptr;
    for (const bctbx_list_t* it = history; it != nullptr && found == nullptr; it = bctbx_list_next(it)) {
        auto* candidate = static_cast<LinphoneChatMessage*>(bctbx_list_get_data(it));
        const char* localId = linphone_chat_message_get_appdata(candidate);
        // App data may be absent, and comparing a std::string with a null pointer is undefined, so
        // the null check must come first. Received messages are passed over even if their app data
        // matches.
        if (localId != nullptr && messageId == localId && linphone_chat_message_is_outgoing(candidate)) {
            // Takes a reference of its own, because freeing the history below releases the one
            // held by the list.
            found = linphone_chat_message_ref(candidate);
        }
    }
    bctbx_list_free_with_data(history, reinterpret_cast<bctbx_list_free_func>(linphone_chat_message_unref));
    return found;
}

// Settles what became of an earlier attempt. True means nothing is left to send: it was delivered
// or is still under way. False lets sendMessageInRoom go on, with message.globalId set if the
// earlier attempt had an id, which leads it to the resend path.
bool LinphoneTransport::resumeEarlierAttempt(LinphoneChatRoom* room, const std::string& roomId,
                                             OutgoingChatMessage& message) {
    LinphoneChatMessage* earlier = findEarlierAttempt(room, message.messageId);
    if (earlier == nullptr) {
        return false;
    }
    const LinphoneChatMessageState state = linphone_chat_message_get_state(earlier);
    const std::string globalId = textOf(linphone_chat_message_get_message_id(earlier));
    VLOG(1, "Message %s went out before as %s, now in state %s", message.messageId.c_str(), globalId.c_str(),
         stateName(state));
    switch (state) {
    // The delivery happened without being recorded under this message id, so it is reported now
    // instead of sending a second copy.
    case LinphoneChatMessageStateDelivered:
    case LinphoneChatMessageStateDeliveredToUser:
    case LinphoneChatMessageStateDisplayed: {
        // The time in milliseconds, as the delivery callbacks report it.
        const int64_t sent = static_cast<int64_t>(linphone_chat_message_get_time(earlier)) * 1000;
        // The time and the id have been copied by now, so the message can be released before the
        // handler is called.
        linphone_chat_message_unref(earlier);
        mChatCallbackHandler->onMessageDelivered(message.messageId, "", sent, globalId);
        return true;
    }
    case LinphoneChatMessageStateInProgress:
    case LinphoneChatMessageStateFileTransferInProgress:
        // Its state changes report it from now on. The lookup's reference goes to the held list.
        bindMessage(earlier, message.messageId, roomId);
        addChatMessageCallbacks(earlier);
        keepMessage(earlier);
        return true;
    // The remaining states, NotDelivered among them, do not settle the matter; whether the message
    // may be sent again is decided by chatMessageForResend, provided it has an id.
    default:
        break;
    }
    if (globalId.empty()) {
        // It never went out under an id: nobody has it, and a new chat message takes its place.
        linphone_chat_room_delete_message(room, earlier);
    }
    linphone_chat_message_unref(earlier);
    // With an id such as "abc", the caller looks the message up again and treats it as a resend.
    // With an empty id, the caller skips that step and creates a new chat message.
    message.globalId = globalId;
    return false;
}

// Sends a new message or repeats an earlier one. The guards come first, then the search for an
// earlier attempt, then the resend check, and only if none of these yields a message is a new one
// encoded.
void LinphoneTransport::sendMessageInRoom(const std::string& roomId, const OutgoingChatMessage& outgoing) {
    VLOG(1, "LinphoneTransport::sendMessageInRoom");
    VLOG(1, "Message has type %d", outgoing.type);
    LinphoneChatRoom* room = findChatRoom(roomId);
    // The order matters: the handler must exist before mayNotSendInClear, which calls it, and a
    // room not yet joined is left waiting before the encryption check can report a failure.
    if (room == nullptr || !mChatCallbackHandler || notJoinedYet(room, roomId) ||
        mayNotSendInClear(room, outgoing.messageId, outgoing.globalId)) {
        return;
    }
    // A copy, because resumeEarlierAttempt may fill in the global id.
    OutgoingChatMessage message = outgoing;
    // The history is searched only when no global id is known; with one, the message can be looked
    // up directly.
    if (message.globalId.empty() && resumeEarlierAttempt(room, roomId, message)) {
        return;
    }
    LinphoneChatMessage* chatMessage = nullptr;
    // Tested again rather than joined to the check above, since resumeEarlierAttempt may just have
    // supplied the id.
    if (!message.globalId.empty()) {
        bool refused = false;
        chatMessage = chatMessageForResend(room, message, refused);
        if (refused) {
            return;
        }
    }
    // False also for a message that failed on this side and was deleted: it takes the path of a
    // new message and is encoded and checked for length like one.
    const bool resend = chatMessage != nullptr;
    if (!resend) {
        const WireMessage wire = ChatWireFormat::encode(message, renderPlain);
        // Checked before the chat message is created, so a refusal leaves nothing in the room and
        // no reference to release.
        if (isTooLong(wire, message.messageId)) {
            mChatCallbackHandler->onMessageSendFailed(message.messageId, message.globalId, false);
            return;
        }
        chatMessage = createChatMessage(room, wire);
        // Kept with the message in the SIP stack's database, where a send after a restart
        // finds it.
        linphone_chat_message_set_appdata(chatMessage, message.messageId.c_str());
    }
    // The ids and callbacks are attached before the send, so that state changes raised by sending
    // can already be matched to this message.
    bindMessage(chatMessage, message.messageId, roomId);
    if (!resend) {
        VLOG(1, "Sending new message %s in room %s", message.messageId.c_str(), roomId.c_str());
    } else {
        VLOG(1, "Resending message %s/'%s' in room %s. Currently in state %s", message.messageId.c_str(),
             message.globalId.c_str(), roomId.c_str(),
             stateName(linphone_chat_message_get_state(chatMessage)));
    }
    addChatMessageCallbacks(chatMessage);
    // The SDK's empty list is a null pointer, so this tests whether the message has at least one
    // content.
    if (linphone_chat_message_get_contents(chatMessage) != nullptr) {
        linphone_chat_message_send(chatMessage);
    } else {
        VLOG_WARNING("Did not send as content was empty...");
    }
    // Hands over the reference, whether it came from the lookup or from createChatMessage, so
    // there is no release here. This also happens when nothing was sent.
    keepMessage(chatMessage);
}

// Sends the member and team lists as a plain text message in the program's own format. Unlike
// sendMessageInRoom, it stores no app data and looks for no earlier attempt, so each call that
// passes the guards creates a new chat message.
void LinphoneTransport::sendParticipantInfo(const std::string& roomId, const std::string& messageId,
                                            const std::vector<std::string>& participantSipIds,
                                            const std::vector<std::string>& teamIds) {
    LinphoneChatRoom* room = findChatRoom(roomId);
    // The same order of guards as in sendMessageInRoom. The global id is passed empty because this
    // message has none yet.
    if (room == nullptr || !mChatCallbackHandler || notJoinedYet(room, roomId) ||
        mayNotSendInClear(room, messageId, "")) {
        return;
    }
    LinphoneChatMessage* chatMessage = linphone_chat_room_create_empty_message(room);
    bindMessage(chatMessage, messageId, roomId);
    VLOG(1, "Sending message ParticipantInfo as %s/%p in room %s/%p", messageId.c_str(),
         static_cast<void*>(chatMessage), roomId.c_str(), static_cast<void*>(room));
    linphone_chat_message_add_utf8_text_content(
        chatMessage, ChatWireFormat::participantInfoText(participantSipIds, teamIds).c_str());
    linphone_chat_message_add_custom_header(chatMessage, ChatWireFormat::kPriorityHeader,
                                            ChatWireFormat::kNonUrgent);
    addChatMessageCallbacks(chatMessage);
    linphone_chat_message_send(chatMessage);
    keepMessage(chatMessage);
}

// True means that the SDK accepted the download, not that the file has arrived. False covers an
// unknown room, message or attachment, and a file that is already here.
bool LinphoneTransport::downloadAttachment(const std::string& messageId, const std::string& roomId,
                                           const std::string& globalId, const std::string& attachmentId) {
    LinphoneChatRoom* room = findChatRoom(roomId);
    if (room == nullptr) {
        return false;
    }
    LinphoneChatMessage* chatMessage = linphone_chat_room_find_message(room, globalId.c_str());
    if (chatMessage == nullptr) {
        VLOG_ERROR("transportMsgId %s was not found", globalId.c_str());
        return false;
    }
    // The lookup's reference goes to the held list.
    addChatMessageCallbacks(chatMessage);
    bindMessage(chatMessage, messageId, roomId);
    // Happens before the attachment is looked for, so the message stays held even if no content
    // matches and the result is false.
    keepMessage(chatMessage);
    VLOG(1, "Looking for %s", attachmentId.c_str());
    std::vector<LinphoneContent*> files;
    std::vector<std::string> names;
    for (const bctbx_list_t* it = linphone_chat_message_get_contents(chatMessage); it != nullptr;
         it = bctbx_list_next(it)) {
        auto* content = static_cast<LinphoneContent*>(bctbx_list_get_data(it));
        // Files already downloaded are listed too. The ids are worked out from the whole list of
        // names, so leaving one out could change the ids of the others.
        if (linphone_content_is_file_transfer(content) || linphone_content_is_file(content)) {
            files.push_back(content);
            names.push_back(textOf(linphone_content_get_name(content)));
        }
    }
    // ids runs parallel to names and files, so one index selects the same attachment in all three.
    const std::vector<std::string> ids = ChatWireFormat::transferIds(names);
    for (std::size_t index = 0; index < files.size(); ++index) {
        LinphoneContent* content = files[index];
        // A content that matches but is already a file is not fetched again; the loop runs out and
        // the result is false.
        if (ids[index] == attachmentId && linphone_content_is_file_transfer(content)) {
            VLOG(1, "linphone_chat_message_download_content(%p, %p)", static_cast<void*>(chatMessage),
                 static_cast<void*>(content));
            // Set before the download starts, so that the transfer id is in place when the first
            // progress arrives.
            setMessageTransferId(chatMessage, attachmentId);
            return linphone_chat_message_download_content(chatMessage, content) != FALSE;
        }
    }
    return false;
}

void LinphoneTransport::processReceivedMessage(LinphoneChatRoom* room, LinphoneChatMessage* message,
                                               bool decryptable) {
    if (!mChatCallbackHandler) {
        return;
    }
    const std::shared_ptr<Participant> sender =
        participantForAddress(linphone_chat_message_get_from_address(message));
    // A room without the conference capability reports only that the sender wrote: the content is
    // neither decoded nor stored. This comes before the id check, so such a message needs no
    // global id.
    if (!linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesConference)) {
        mChatCallbackHandler->onLiveChatMessageReceived(sender);
        return;
    }
    const std::string globalId = textOf(linphone_chat_message_get_message_id(message));
    // Without a global id, a message could be neither recorded at the end nor named by a later
    // edit or delete.
    if (!linphone_chat_message_get_to_be_stored(message) || globalId.empty()) {
        return;
    }
    // The last value can be the constant 1, because a message that is not to be stored has already
    // been left out above.
    VLOG(1, "Message (%s) received from %s to %s, state=%s, outgoing=%d, toStore=%d", globalId.c_str(),
         addressToString(linphone_chat_message_get_from_address(message)).c_str(),
         addressToString(linphone_chat_message_get_to_address(message)).c_str(),
         stateName(linphone_chat_message_get_state(message)),
         linphone_chat_message_is_outgoing(message) ? 1 : 0, 1);
    const std::string roomId = mChatCallbackHandler->getRoomIdByServerRoomId(
        addressToString(linphone_chat_room_get_conference_address(room)));
    // All contents are gathered first, since the decoder works on the message as a whole rather
    // than on one content at a time.
    std::vector<WireContent> contents;
    for (const bctbx_list_t* it = linphone_chat_message_get_contents(message); it != nullptr;
         it = bctbx_list_next(it)) {
        contents.push_back(wireContentOf(static_cast<const LinphoneContent*>(bctbx_list_get_data(it))));
    }
    const std::string replyTo = textOf(linphone_chat_message_get_reply_message_id(message));
    const DecodedMessage decoded = ChatWireFormat::decode(contents);
    const bool secured = linphone_chat_message_is_secured(message) != FALSE;
    const bool encrypted = isEncryptedRoom(room);
    std::vector<std::shared_ptr<Attachment>> attachments;
    for (const ReceivedItem& item : decoded.items) {
        // In an encrypted room only the key service vouches for the sender: a message that
        // came without it may not edit, delete, react or set the members.
        if (!ChatWireFormat::isTaken(item, encrypted, secured)) {
            VLOG_WARNING("Unsecured control message %s in encrypted room %s not taken", globalId.c_str(),
                         roomId.c_str());
            // Only this item is skipped: the other items, and a normal text in the same message,
            // are still handled.
            continue;
        }
        deliverReceivedItem(item, ReceivedContext{roomId, globalId, replyTo, sender, secured}, attachments);
    }
    // The items go first because deliverReceivedItem fills the attachments list that is passed on
    // here. A message not marked normal ends with its items, and attachments collected for it are
    // not reported.
    if (decoded.normal) {
        std::shared_ptr<MessageMetadata> metadata =
            decoded.hasMetadata ? std::make_shared<MessageMetadata>(decoded.metadataJson) : nullptr;
        // An unknown sender gives an empty id instead of stopping the message. The time is
        // converted from seconds to milliseconds, as in resumeEarlierAttempt.
        mChatCallbackHandler->onMessageReceived(
            roomId, sender != nullptr ? sender->getId() : std::string(), decoded.text,
            static_cast<int64_t>(linphone_chat_message_get_time(message)) * 1000, attachments, metadata,
            globalId, replyTo, decryptable, decoded.format);
    }
    // Comes after the handler calls and is also reached when every item was refused, so the id of
    // a refused control message is recorded as well.
    mChatCallbackHandler->storeReceivedGlobalId(globalId);
}

// Passes one decoded item to the handler method for its kind. An attachment alone is not reported
// at once but added to the list, which processReceivedMessage delivers with the text.
void LinphoneTransport::deliverReceivedItem(const ReceivedItem& item, const ReceivedContext& context,
                                            std::vector<std::shared_ptr<Attachment>>& attachments) {
    // Dereferenced without a check: processReceivedMessage returns early when there is no handler,
    // and another caller would have to do the same.
    ChatCallbackHandler& handler = *mChatCallbackHandler;
    if (const auto* attachment = std::get_if<ReceivedAttachment>(&item)) {
        // An attachment still to be fetched is described by id, name and declared size; one that
        // is already a file is described by its path and type.
        auto made =
            attachment->forDownload
                ? handler.createAttachmentForDownload(context.globalId, attachment->attachmentId,
                                                      attachment->fileName, attachment->declaredSize)
                : handler.createAttachment(attachment->filePath, attachment->type, attachment->subtype);
        attachments.push_back(std::move(made));
    } else if (const auto* info = std::get_if<ReceivedParticipantInfo>(&item)) {
        ChatCallbackHandler::Participants participants;
        for (const std::string& sipId : info->participantSipIds) {
            // Ids for which the handler returns nothing are left out: of three ids with one
            // unresolved, two participants are passed on. The teams below are treated the same
            // way.
            if (auto participant = handler.getParticipantFromSip(sipId, "", "")) {
                participants.push_back(std::move(participant));
            }
        }
        std::vector<std::shared_ptr<Team>> teams;
        for (const std::string& teamId : info->teamIds) {
            if (auto team = handler.getTeam(teamId)) {
                teams.push_back(std::move(team));
            }
        }
        handler.onParticipantInfoReceived(context.roomId, context.sender, participants, teams,
                                          context.secured);
    } else if (std::holds_alternative<ReceivedDelete>(item)) {
        // For a delete, edit or reaction, globalId names the control message itself, and replyTo
        // the message that it acts on.
        handler.onMessageDeleteReceived(context.globalId, context.replyTo, context.roomId, context.sender,
                                        context.secured);
    } else if (const auto* edit = std::get_if<ReceivedEdit>(&item)) {
        handler.onMessageEditReceived(context.globalId, context.replyTo, edit->text, context.roomId,
                                      context.sender, context.secured);
    } else if (const auto* reaction = std::get_if<ReceivedReaction>(&item)) {
        handler.onReactionReceived(context.globalId, reaction->emoji, context.replyTo, context.roomId,
                                   context.sender, reaction->added, context.secured);
    }
}

// ---- The transport interface's message entries ----

OutgoingChatMessage LinphoneTransport::outgoingMessageOf(const std::shared_ptr<Message>& message) const {
    // Flattens a message object into plain values, so the sending code above does not depend on
    // the message classes.
    OutgoingChatMessage outgoing{.messageId = message->getMessageId(),
                                 .globalId = message->getGlobalId(),
                                 .type = message->getMessageType(),
                                 .text = message->getMessageText()};
    if (mChatCallbackHandler) {
        if (const auto metadata = mChatCallbackHandler->getMessageMetadata(message)) {
            outgoing.metadataJson = metadata->getJsonString();
        }
    }
    const auto normal = std::dynamic_pointer_cast<MessageNormal>(message);
    // A message of another class has no format, reply or attachments to add, so the fields filled
    // so far are enough.
    if (normal == nullptr) {
        return outgoing;
    }
    outgoing.format = normal->getFormat();
    if (normal->isReply()) {
        // Only the target's global id travels on; createChatMessage uses it to find the SDK's
        // message to reply to.
        outgoing.replyToGlobalId = normal->getReplyTo()->getGlobalId();
    }
    for (const auto& attachment : normal->getAttachments(false)) {
        outgoing.attachments.push_back({.attachmentId = attachment->getAttachmentId(),
                                        .fileName = attachment->getFileName(),
                                        .mimeType = attachment->getMimeType(Attachment::kMimeTypeType),
                                        .mimeSubtype = attachment->getMimeType(Attachment::kMimeTypeSubtype),
                                        .size = attachment->getSize()});
    }
    // Asked separately from the list above, and with a different argument. chatMessageForResend
    // goes by this flag, not by the length of the list.
    outgoing.hasAnyAttachment = normal->hasAttachments(true);
    return outgoing;
}

// Both pointers must be set, as they are used unchecked. Whether the message can be sent now is
// decided in the other overload.
void LinphoneTransport::sendMessageInRoom(RoomPtr room, std::shared_ptr<Message> message) {
    sendMessageInRoom(room->getRoomId(), outgoingMessageOf(message));
}

void LinphoneTransport::sendParticipantInfo(RoomPtr room, std::shared_ptr<Message> participantInfo,
                                            ParticipantPtr self) {
    // The members as they are now; without a team the own user goes last.
    const BaseParticipantList members = room->getBaseParticipants();
    const bool withTeams = members.hasTeams();
    // If the list returned is a and b, then without teams a, b and the own user are sent, and with
    // teams only a and b. A null self is left out.
    std::vector<std::string> sipIds = sipIdsOf(members.getParticipants(!withTeams));
    if (!withTeams && self != nullptr) {
        sipIds.push_back(self->getSipId());
    }
    // Stays empty when the room has no teams; the message then carries the participants alone.
    std::vector<std::string> teamIds;
    for (const auto& team : members.getTeams()) {
        teamIds.push_back(team->getId());
    }
    sendParticipantInfo(room->getRoomId(), participantInfo->getMessageId(), sipIds, teamIds);
}

} // namespace vantorel
