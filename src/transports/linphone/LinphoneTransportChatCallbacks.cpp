// What liblinphone reports of chat rooms and chat messages, passed on to the chat handler:
// room states, joining and leaving, members, admins, devices, subject, typing, receipts
// per member, and the bytes of attachment uploads and downloads.

#include "communication-sdk/Participant.h"
#include "communication-sdk/ParticipantIdType.h"
#include "communication-sdk/ParticipantType.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/directory/PhonebookHandler.h"
#include "misc/TimeLogger.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneCoreDispatch.h"
#include "transports/linphone/LinphoneTexts.h"
#include "transports/linphone/LinphoneTransport.h"

#include <algorithm>
#include <linphone/wrapper_utils.h>

namespace vantorel {

namespace {

int64_t milliseconds(time_t seconds) {
    // Widened before the multiplication, so that the product is computed in 64 bits even where
    // time_t has 32: 1,700,000,000 seconds times 1000 would not fit there.
    return static_cast<int64_t>(seconds) * 1000;
}

// ---- Core callbacks ----

void onChatRoomStateChangedCb(LinphoneCore* core, LinphoneChatRoom* room, LinphoneChatRoomState state) {
    dispatchCoreEvent(core, "core_chat_room_state_changed(lc, cr, state)",
                      [&](LinphoneTransport& transport) { transport.onChatRoomStateChanged(room, state); });
}

void onMessageReceivedCb(LinphoneCore* core, LinphoneChatRoom* room, LinphoneChatMessage* message) {
    dispatchCoreEvent(core, "core_message_received(lc, room, message)", [&](LinphoneTransport& transport) {
        // The last argument says that the message could be decrypted;
        // onMessageReceivedUnableDecrypt makes the same call with false.
        transport.processReceivedMessage(room, message, true);
    });
}

void onMessageReceivedUnableDecryptCb(LinphoneCore* core, LinphoneChatRoom* room,
                                      LinphoneChatMessage* message) {
    dispatchCoreEvent(
        core, "core_message_received_unable_decrypt(lc, chat_room, message)",
        [&](LinphoneTransport& transport) { transport.onMessageReceivedUnableDecrypt(room, message); });
}

// ---- Chat room callbacks ----

template <class Handling>
void dispatchRoom(LinphoneChatRoom* room, const char* signature, Handling&& handling) {
    // The current callbacks are those being run at this moment, so this lookup works only inside a
    // chat room callback. Their user data is the transport, put there by addChatRoomCallbacks.
    auto* transport = static_cast<LinphoneTransport*>(
        linphone_chat_room_cbs_get_user_data(linphone_chat_room_get_current_callbacks(room)));
    if (transport == nullptr) {
        return;
    }
    // Set before the handling, and also for events whose handling is empty.
    transport->setBusy(true);
    // Lives until the function returns, so it spans the whole handover.
    const TimeLogger timer(signature, room);
    handOver(*transport, signature, handling);
}

// Nothing is done with this event, but it still passes through dispatchRoom, which marks the
// transport busy and hands it over under its signature. The other callbacks with an empty lambda
// work the same way.
void onChatMessageShouldBeStoredCb(LinphoneChatRoom* room, LinphoneChatMessage*) {
    dispatchRoom(room, "chatroom_chat_message_should_be_stored(cr, msg)", [](LinphoneTransport&) {});
}

void onConferenceAddressGenerationCb(LinphoneChatRoom* room) {
    dispatchRoom(room, "chatroom_conference_address_generation(cr)", [](LinphoneTransport&) {});
}

void onConferenceJoinedCb(LinphoneChatRoom* room, const LinphoneEventLog*) {
    dispatchRoom(room, "chatroom_conference_joined(cr, event_log)",
                 [&](LinphoneTransport& transport) { transport.onConferenceJoined(room); });
}

void onConferenceLeftCb(LinphoneChatRoom* room, const LinphoneEventLog*) {
    dispatchRoom(room, "chatroom_conference_left(cr, event_log)",
                 [&](LinphoneTransport& transport) { transport.onConferenceLeft(room); });
}

// The address of the member who started or stopped typing is not passed on, because
// onIsComposingReceived reads the complete list of typing members from the room.
void onIsComposingReceivedCb(LinphoneChatRoom* room, const LinphoneAddress*, bool_t composing) {
    dispatchRoom(
        room, "chatroom_is_composing_received(cr, remoteAddr, isComposing)",
        [&](LinphoneTransport& transport) { transport.onIsComposingReceived(room, composing != FALSE); });
}

void onParticipantAddedCb(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    dispatchRoom(room, "chatroom_participant_added(cr, event_log)",
                 [&](LinphoneTransport& transport) { transport.onParticipantAddedEvent(room, event); });
}

void onParticipantAdminStatusChangedCb(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    dispatchRoom(
        room, "chatroom_participant_admin_status_changed(cr, event_log)",
        [&](LinphoneTransport& transport) { transport.onParticipantAdminStatusChangedEvent(room, event); });
}

void onParticipantDeviceAddedCb(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    dispatchRoom(room, "chatroom_participant_device_added(cr, event_log)",
                 [&](LinphoneTransport& transport) { transport.onParticipantDeviceAddedEvent(room, event); });
}

void onParticipantDeviceRemovedCb(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    dispatchRoom(
        room, "chatroom_participant_device_removed(cr, event_log)",
        [&](LinphoneTransport& transport) { transport.onParticipantDeviceRemovedEvent(room, event); });
}

void onParticipantRegistrationSubscriptionRequestedCb(LinphoneChatRoom* room, const LinphoneAddress*) {
    dispatchRoom(room, "chatroom_participant_registration_subscription_requested(cr, participantAddr)",
                 [](LinphoneTransport&) {});
}

void onParticipantRegistrationUnsubscriptionRequestedCb(LinphoneChatRoom* room, const LinphoneAddress*) {
    dispatchRoom(room, "chatroom_participant_registration_unsubscription_requested(cr, participantAddr)",
                 [](LinphoneTransport&) {});
}

void onParticipantRemovedCb(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    dispatchRoom(room, "chatroom_participant_removed(cr, event_log)",
                 [&](LinphoneTransport& transport) { transport.onParticipantRemovedEvent(room, event); });
}

void onSecurityEventCb(LinphoneChatRoom* room, const LinphoneEventLog*) {
    dispatchRoom(room, "chatroom_security_event(cr, event_log)", [](LinphoneTransport&) {});
}

void onSubjectChangedCb(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    dispatchRoom(room, "chatroom_subject_changed(cr, event_log)",
                 [&](LinphoneTransport& transport) { transport.onSubjectChangedEvent(room, event); });
}

void onUndecryptableMessageReceivedCb(LinphoneChatRoom* room, LinphoneChatMessage*) {
    // Undecryptable messages reach the transport through the core's callback.
    dispatchRoom(room, "chatroom_undecryptable_message_received(cr, msg)", [](LinphoneTransport&) {});
}

// Reports the receipt of one member for a message. The state of the message as a whole arrives
// separately through onMessageStateChangedCb, and the two handlers share the work of telling
// delivery and failure.
void onParticipantImdnStateChangedCb(LinphoneChatRoom* room, LinphoneChatMessage* message,
                                     const LinphoneParticipantImdnState* state) {
    dispatchRoom(
        room, "chatroom_chat_message_participant_imdn_state_changed(cr, msg, state)",
        [&](LinphoneTransport& transport) { transport.onParticipantImdnStateChanged(room, message, state); });
}

// ---- Chat message callbacks ----

template <class Handling>
void dispatchMessage(LinphoneChatMessage* message, const char* signature, Handling&& handling) {
    // Same scheme as in dispatchRoom, with the user data set by addChatMessageCallbacks, but
    // without a timer. It too is valid only while a callback of this message is running.
    auto* transport = static_cast<LinphoneTransport*>(
        linphone_chat_message_cbs_get_user_data(linphone_chat_message_get_current_callbacks(message)));
    if (transport == nullptr) {
        return;
    }
    transport->setBusy(true);
    handOver(*transport, signature, handling);
}

void onMessageStateChangedCb(LinphoneChatMessage* message, LinphoneChatMessageState state) {
    dispatchMessage(message, "chat_message_msg_state_changed(msg, state)",
                    [&](LinphoneTransport& transport) { transport.onMessageStateChanged(message, state); });
}

void onFileTransferProgressCb(LinphoneChatMessage* message, LinphoneContent* content, size_t offset,
                              size_t total) {
    dispatchMessage(message, "chat_message_file_transfer_progress_indication(msg, content, offset, total)",
                    [&](LinphoneTransport& transport) {
                        transport.onFileTransferProgressEvent(message, content, offset, total);
                    });
}

// The buffer is an output: the handling has to fill it before this callback returns, since
// liblinphone takes the next piece of the upload from it.
void onFileTransferSendChunkCb(LinphoneChatMessage* message, LinphoneContent* content, size_t offset,
                               size_t size, LinphoneBuffer* buffer) {
    dispatchMessage(message, "chat_message_file_transfer_send_chunk(msg, content, offset, size, buffer)",
                    [&](LinphoneTransport& transport) {
                        transport.onFileTransferSendChunk(message, content, offset, size, buffer);
                    });
}

void onFileTransferRecvCb(LinphoneChatMessage* message, LinphoneContent* content,
                          const LinphoneBuffer* buffer) {
    dispatchMessage(
        message, "chat_message_file_transfer_recv(msg, content, buffer)",
        [&](LinphoneTransport& transport) { transport.onFileTransferRecv(message, content, buffer); });
}

// Recognises this transport's callbacks by their user data, so callbacks that others have added to
// the same room or message do not count. The list is only read, not freed.
template <class Callbacks>
bool hasCallbacksOf(const bctbx_list_t* list, void* (*userData)(const Callbacks*), const void* transport) {
    for (const bctbx_list_t* it = list; it != nullptr; it = bctbx_list_next(it)) {
        if (userData(static_cast<const Callbacks*>(bctbx_list_get_data(it))) == transport) {
            return true;
        }
    }
    return false;
}

} // namespace

// Registers what concerns the core as a whole. Events of a single room or message need callbacks
// on that object, added by addChatRoomCallbacks and addChatMessageCallbacks.
void LinphoneTransport::setChatCoreCallbacks(LinphoneCoreCbs* callbacks) {
    linphone_core_cbs_set_chat_room_state_changed(callbacks, onChatRoomStateChangedCb);
    linphone_core_cbs_set_message_received(callbacks, onMessageReceivedCb);
    linphone_core_cbs_set_message_received_unable_decrypt(callbacks, onMessageReceivedUnableDecryptCb);
}

// Can be called repeatedly for one room, as onChatRoomStateChanged may do. A second set of
// callbacks would deliver each room event twice, so it is refused when this transport's set is
// already there.
void LinphoneTransport::addChatRoomCallbacks(LinphoneChatRoom* room) {
    if (hasCallbacksOf<LinphoneChatRoomCbs>(linphone_chat_room_get_callbacks_list(room),
                                            linphone_chat_room_cbs_get_user_data, this)) {
        VLOG_WARNING("Callbacks already present");
        return;
    }
    LinphoneChatRoomCbs* callbacks = linphone_factory_create_chat_room_cbs(linphone_factory_get());
    linphone_chat_room_cbs_set_chat_message_should_be_stored(callbacks, onChatMessageShouldBeStoredCb);
    linphone_chat_room_cbs_set_conference_address_generation(callbacks, onConferenceAddressGenerationCb);
    linphone_chat_room_cbs_set_conference_joined(callbacks, onConferenceJoinedCb);
    linphone_chat_room_cbs_set_conference_left(callbacks, onConferenceLeftCb);
    linphone_chat_room_cbs_set_is_composing_received(callbacks, onIsComposingReceivedCb);
    linphone_chat_room_cbs_set_participant_added(callbacks, onParticipantAddedCb);
    linphone_chat_room_cbs_set_participant_admin_status_changed(callbacks, onParticipantAdminStatusChangedCb);
    linphone_chat_room_cbs_set_participant_device_added(callbacks, onParticipantDeviceAddedCb);
    linphone_chat_room_cbs_set_participant_device_removed(callbacks, onParticipantDeviceRemovedCb);
    linphone_chat_room_cbs_set_participant_registration_subscription_requested(
        callbacks, onParticipantRegistrationSubscriptionRequestedCb);
    linphone_chat_room_cbs_set_participant_registration_unsubscription_requested(
        callbacks, onParticipantRegistrationUnsubscriptionRequestedCb);
    linphone_chat_room_cbs_set_participant_removed(callbacks, onParticipantRemovedCb);
    linphone_chat_room_cbs_set_security_event(callbacks, onSecurityEventCb);
    linphone_chat_room_cbs_set_subject_changed(callbacks, onSubjectChangedCb);
    linphone_chat_room_cbs_set_undecryptable_message_received(callbacks, onUndecryptableMessageReceivedCb);
    linphone_chat_room_cbs_set_chat_message_participant_imdn_state_changed(callbacks,
                                                                           onParticipantImdnStateChangedCb);
    // Without this, dispatchRoom would find no transport and drop each event, and hasCallbacksOf
    // would not recognise the set next time.
    linphone_chat_room_cbs_set_user_data(callbacks, this);
    linphone_chat_room_add_callbacks(room, callbacks);
    // The room keeps a reference of its own once the callbacks are added, so the one from the
    // factory is given back here and the set lives as long as the room holds it.
    linphone_chat_room_cbs_unref(callbacks);
}

// Works like addChatRoomCallbacks, but finding the callbacks already in place is not worth a
// warning here.
void LinphoneTransport::addChatMessageCallbacks(LinphoneChatMessage* message) {
    if (hasCallbacksOf<LinphoneChatMessageCbs>(linphone_chat_message_get_callbacks_list(message),
                                               linphone_chat_message_cbs_get_user_data, this)) {
        return;
    }
    LinphoneChatMessageCbs* callbacks = linphone_factory_create_chat_message_cbs(linphone_factory_get());
    linphone_chat_message_cbs_set_file_transfer_progress_indication(callbacks, onFileTransferProgressCb);
    linphone_chat_message_cbs_set_file_transfer_send_chunk(callbacks, onFileTransferSendChunkCb);
    linphone_chat_message_cbs_set_file_transfer_recv(callbacks, onFileTransferRecvCb);
    linphone_chat_message_cbs_set_msg_state_changed(callbacks, onMessageStateChangedCb);
    // Links the callbacks to this transport for dispatchMessage and for the duplicate check above.
    linphone_chat_message_cbs_set_user_data(callbacks, this);
    linphone_chat_message_add_callbacks(message, callbacks);
    // Gives back the factory's reference; the message holds its own.
    linphone_chat_message_cbs_unref(callbacks);
}

// Registers a room with the chat handler once it is created, and takes it out again when creation
// fails or the room is deleted. For other states there is no more than a log line.
void LinphoneTransport::onChatRoomStateChanged(LinphoneChatRoom* room, LinphoneChatRoomState state) {
    // State changes that liblinphone reports while the core is starting or shutting down are
    // ignored, so the handler hears only of changes in normal operation.
    if (mCore == nullptr || linphone_core_get_global_state(mCore) != LinphoneGlobalOn) {
        return;
    }
    const LinphoneAddress* conference = linphone_chat_room_get_conference_address(room);
    const std::string local = addressToString(linphone_chat_room_get_local_address(room));
    // The address is null for a room that has no conference address yet, and the log then says
    // NULL.
    if (conference != nullptr) {
        VLOG(1, "core_chat_room_state_changed: %p, %s, %s, %s", static_cast<void*>(room),
             linphoneChatRoomStateToString(state), local.c_str(), addressToString(conference).c_str());
    } else {
        VLOG(1, "core_chat_room_state_changed: %p, %s, %s, NULL", static_cast<void*>(room),
             linphoneChatRoomStateToString(state), local.c_str());
    }
    if (!isValidChatRoom(room) || !mChatCallbackHandler) {
        return;
    }
    // Read before the branches, because unbindRoom removes the link between room and id, and the
    // handler must still be told which room failed or was deleted.
    const std::string roomId = getRoomId(room);
    // Asks the room for its present state, while the branches below use the reported one. A report
    // that arrives when the room is already created therefore registers it, whatever state it
    // names, and onRoomCreated can run more than once for a room.
    if (linphone_chat_room_get_state(room) == LinphoneChatRoomStateCreated) {
        std::string subject = textOf(linphone_chat_room_get_subject(room));
        // This subject is a placeholder for a room without one, so the handler gets an empty text
        // instead.
        if (subject == kEmptySubject) {
            subject.clear();
        }
        // The flag splits the members into two groups: true gives the admins, false the others.
        // Both are copied into the container type that the handler expects.
        const auto admins = chatRoomMembers(room, true);
        const auto others = chatRoomMembers(room, false);
        const std::string registered = mChatCallbackHandler->onRoomCreated(
            roomId, addressToString(conference), subject,
            ChatCallbackHandler::BaseParticipants(admins.begin(), admins.end()),
            ChatCallbackHandler::BaseParticipants(others.begin(), others.end()));
        // No id yet means the room was not bound before, for instance when somebody else created
        // it. The handler's answer is the id under which it registered the room, and binding it
        // lets getRoomId find it in later events. A room that already has an id keeps it.
        if (roomId.empty()) {
            bindRoom(room, registered);
        }
        // Comes after the binding, so that the first room event already finds an id.
        addChatRoomCallbacks(room);
        keepRoom(room);
    } else if (state == LinphoneChatRoomStateCreationFailed) {
        // The failed room is no room of the chat handler's any more: the id may be made anew.
        unbindRoom(room);
        mChatCallbackHandler->onRoomCreationFailed(roomId);
    } else if (state == LinphoneChatRoomStateDeleted) {
        // The binding is removed before the handler is told, as for a failed creation, so a
        // handler that reacts at once does not meet the old link.
        unbindRoom(room);
        mChatCallbackHandler->onRoomDeleted(roomId);
    }
}

void LinphoneTransport::onMessageReceivedUnableDecrypt(LinphoneChatRoom* room, LinphoneChatMessage* message) {
    // Looked up for the log only; an unknown sender gives an empty name there and does not stop
    // the message from being processed.
    const auto sender = participantForAddress(linphone_chat_message_get_from_address(message));
    VLOG(1, "Unable to decrypt message with global id %s from %s",
         textOf(linphone_chat_message_get_message_id(message)).c_str(),
         sender != nullptr ? sender->getSipId().c_str() : "");
    // The message takes the normal path for received ones, and false tells that its content could
    // not be read.
    processReceivedMessage(room, message, false);
}

void LinphoneTransport::onConferenceJoined(LinphoneChatRoom* room) {
    // Done before the handler is checked, so the room is marked as joined even when nobody is
    // listening.
    setRoomJoinedFlag(room);
    if (mChatCallbackHandler) {
        mChatCallbackHandler->onRoomJoined(getRoomId(room));
    }
}

void LinphoneTransport::onConferenceLeft(LinphoneChatRoom* room) {
    if (mChatCallbackHandler) {
        mChatCallbackHandler->onRoomLeft(getRoomId(room));
    }
}

// Tells the handler who is typing now, as a full list and not as a change. An empty list means
// that nobody is typing any more, so the handler can replace its old list. The composing flag is
// used for the log only.
void LinphoneTransport::onIsComposingReceived(LinphoneChatRoom* room, bool composing) {
    VLOG(1, "chatroom_is_composing_received, cr=%p, isComposing=%s", static_cast<void*>(room),
         composing ? "Yes" : "No");
    if (!mChatCallbackHandler) {
        return;
    }
    ChatCallbackHandler::Participants composers;
    for (const bctbx_list_t* it = linphone_chat_room_get_composing_addresses(room); it != nullptr;
         it = bctbx_list_next(it)) {
        // Addresses that give no participant are skipped, so the list can be shorter than
        // liblinphone's.
        if (auto participant =
                participantForAddress(static_cast<const LinphoneAddress*>(bctbx_list_get_data(it)))) {
            composers.push_back(std::move(participant));
        }
    }
    mChatCallbackHandler->onComposeReceived(getRoomId(room), composers);
}

// Finds the member an event is about. A member the phone book does not know yet is created there,
// without a display name and as a TavimoUser. Null means the event has no participant address or
// there is no phone book, so callers must test the result.
std::shared_ptr<Participant> LinphoneTransport::participantFromEventLog(const LinphoneEventLog* event) const {
    const LinphoneAddress* address = linphone_event_log_get_participant_address(event);
    if (address == nullptr) {
        VLOG_WARNING("LinphoneAddress: NULL");
        return nullptr;
    }
    const std::string uri = uriOnly(address);
    VLOG(1, "LinphoneAddress: %s", uri.c_str());
    if (!mPhonebookHandler) {
        return nullptr;
    }
    return mPhonebookHandler->getOrCreateParticipant(ParticipantIdType::SipId, uri, "", "",
                                                     ParticipantType::TavimoUser);
}

void LinphoneTransport::onParticipantAddedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    // Set before the checks: a member event shows that the room's synchronisation has got through,
    // even if the event is then ignored because of its type or a missing handler.
    setRoomSyncOngoingFlag(room, RoomSync::Idle);
    if (linphone_event_log_get_type(event) != LinphoneEventLogTypeConferenceParticipantAdded ||
        !mChatCallbackHandler) {
        return;
    }
    if (auto participant = participantFromEventLog(event)) {
        // liblinphone gives the time of the event in seconds, while the chat handler takes
        // milliseconds.
        mChatCallbackHandler->onParticipantAdded(getRoomId(room), participant,
                                                 milliseconds(linphone_event_log_get_creation_time(event)));
    }
}

void LinphoneTransport::onParticipantRemovedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    // As in onParticipantAddedEvent, the flag is reset before the checks that can end the method.
    setRoomSyncOngoingFlag(room, RoomSync::Idle);
    if (linphone_event_log_get_type(event) != LinphoneEventLogTypeConferenceParticipantRemoved ||
        !mChatCallbackHandler) {
        return;
    }
    if (auto participant = participantFromEventLog(event)) {
        mChatCallbackHandler->onParticipantRemoved(getRoomId(room), participant,
                                                   milliseconds(linphone_event_log_get_creation_time(event)));
    }
}

// The participant is resolved first, so an event without one ends here whatever its type is. After
// that only the two admin types are accepted, and the type itself says whether the role was given
// or taken.
void LinphoneTransport::onParticipantAdminStatusChangedEvent(LinphoneChatRoom* room,
                                                             const LinphoneEventLog* event) {
    const auto participant = participantFromEventLog(event);
    if (participant == nullptr) {
        VLOG_WARNING("Participant not found");
        return;
    }
    const LinphoneEventLogType type = linphone_event_log_get_type(event);
    if (type != LinphoneEventLogTypeConferenceParticipantSetAdmin &&
        type != LinphoneEventLogTypeConferenceParticipantUnsetAdmin) {
        VLOG_WARNING("Unexpected event type: %d", static_cast<int>(type));
        return;
    }
    if (mChatCallbackHandler) {
        mChatCallbackHandler->onAdminChange(getRoomId(room), participant,
                                            type == LinphoneEventLogTypeConferenceParticipantSetAdmin);
    }
}

void LinphoneTransport::onParticipantDeviceAddedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    // Stays valid only as part of the event, so it is used within this method and not kept.
    const LinphoneAddress* device = linphone_event_log_get_device_address(event);
    if (linphone_event_log_get_type(event) != LinphoneEventLogTypeConferenceParticipantDeviceAdded ||
        device == nullptr || uriOnly(device).empty() || !mChatCallbackHandler) {
        return;
    }
    VLOG(1, "Device added in room %p: %s", static_cast<void*>(room), uriOnly(device).c_str());
    // The address is put together from user name and domain alone, which drops what else a device
    // address carries, such as the parameter that tells one device of a user from another. User u
    // on domain d is reported as sip:u@d, so the handler learns whose device was added, not which
    // one.
    mChatCallbackHandler->onParticipantDeviceAdded(getRoomId(room),
                                                   "sip:" + textOf(linphone_address_get_username(device)) +
                                                       "@" + textOf(linphone_address_get_domain(device)));
}

void LinphoneTransport::onParticipantDeviceRemovedEvent(LinphoneChatRoom* room,
                                                        const LinphoneEventLog* event) {
    const LinphoneAddress* device = linphone_event_log_get_device_address(event);
    // These conditions govern the log line only. The handler is notified below in each case and
    // gets neither room nor device, so it has to find out by itself what changed.
    if (linphone_event_log_get_type(event) == LinphoneEventLogTypeConferenceParticipantDeviceRemoved &&
        device != nullptr && !uriOnly(device).empty()) {
        VLOG(1, "Device removed in room %p: %s", static_cast<void*>(room), uriOnly(device).c_str());
    }
    if (mChatCallbackHandler) {
        mChatCallbackHandler->onParticipantDeviceRemoved();
    }
}

void LinphoneTransport::onSubjectChangedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event) {
    if (mChatCallbackHandler) {
        // The new subject is read from the room, which already has it when this event arrives; the
        // event contributes the time of the change.
        mChatCallbackHandler->onSubjectChanged(getRoomId(room), textOf(linphone_chat_room_get_subject(room)),
                                               milliseconds(linphone_event_log_get_creation_time(event)));
    }
}

// Turns the receipt of one member into an event for the handler. Two filters come first, one on
// messages from other devices and one on messages without a local id, and then the member's state
// selects the event. Own receipts tell that the message was sent, those of others that it was
// delivered or read.
void LinphoneTransport::onParticipantImdnStateChanged(LinphoneChatRoom*, LinphoneChatMessage* message,
                                                      const LinphoneParticipantImdnState* state) {
    if (!mChatCallbackHandler) {
        return;
    }
    const bool secured = linphone_chat_message_is_secured(message);
    const bool fromThisDevice = isSentFromThisDevice(message);
    const LinphoneParticipant* receiptParticipant = linphone_participant_imdn_state_get_participant(state);
    // Without a member it is unknown whose receipt this is, so nothing can be reported.
    if (receiptParticipant == nullptr) {
        VLOG_WARNING("Linphone participant was null! Ignore callback.");
        return;
    }
    const auto participant = participantForAddress(linphone_participant_get_address(receiptParticipant));
    // The sender can have a receipt of their own, and only that one stands for the sending itself
    // in the switch below.
    const bool isMe = participant != nullptr && participant->isMe();
    const LinphoneChatMessageState messageState = linphone_chat_message_get_state(message);
    const LinphoneChatMessageState receiptState = linphone_participant_imdn_state_get_state(state);
    const std::string globalId = textOf(linphone_chat_message_get_message_id(message));
    const std::string localId = getMessageLocalId(message);
    VLOG(1,
         "Message state changed for %s / %s: msgState = %s, %s%s = %s, isSentFromThisDevice = %s, encrypted "
         "= %s",
         localId.c_str(), globalId.c_str(), linphone_chat_message_state_to_string(messageState),
         participant != nullptr ? participant->getId().c_str() : "", isMe ? " (me)" : "",
         linphone_chat_message_state_to_string(receiptState), fromThisDevice ? "Yes" : "No",
         secured ? "Yes" : "No");
    // For a message from another device, the sending states are that device's concern. Only
    // DeliveredToUser and Displayed go on, so a receipt with Delivered or NotDelivered for such a
    // message stops here.
    if (!fromThisDevice && receiptState != LinphoneChatMessageStateDisplayed &&
        receiptState != LinphoneChatMessageStateDeliveredToUser) {
        VLOG(1, "Ignore as this was sent from another device. msgState = %s",
             linphone_chat_message_state_to_string(messageState));
        return;
    }
    // Drops a receipt only if all three parts hold. A secured message passes; so does an unsecured
    // one sent from this device when the receipt is another member's. An unsecured message with
    // the user's own receipt passes only if it has a local id, since onMessageDelivered would have
    // nothing to refer to otherwise.
    if (!secured && !(fromThisDevice && !isMe) && localId.empty()) {
        return;
    }
    // The time of the member's receipt, used for delivered-to and read-by. The sender's own
    // delivery below uses the time of the message instead.
    const int64_t receiptTime = milliseconds(linphone_participant_imdn_state_get_state_change_time(state));
    switch (receiptState) {
    case LinphoneChatMessageStateInProgress:
    case LinphoneChatMessageStateDelivered:
        // The states of other members are ignored here: their InProgress or Delivered says nothing
        // that the handler needs. onMessageStateChanged reports Delivered for the message too, so
        // the handler can hear of the same delivery twice.
        if (isMe && fromThisDevice) {
            mChatCallbackHandler->onMessageDelivered(
                localId, "", milliseconds(linphone_chat_message_get_time(message)), globalId);
        }
        break;
    case LinphoneChatMessageStateNotDelivered:
        // During a shutdown the failure is not final, so the handler is not told and does not show
        // the message as failed.
        if (!isCutOffByShutdown(localId)) {
            mChatCallbackHandler->onMessageSendFailed(localId, globalId, secured);
        }
        break;
    case LinphoneChatMessageStateDeliveredToUser:
    case LinphoneChatMessageStateDisplayed:
        // Only these two events need to name the member, so a missing participant is tested here
        // and not earlier; sending and failure are reported without one.
        if (participant == nullptr) {
            VLOG_WARNING("linphone_participant_imdn_state_get_participant returned nullptr");
        } else if (receiptState == LinphoneChatMessageStateDisplayed) {
            mChatCallbackHandler->onMessageReadBy(globalId, participant, receiptTime);
        } else {
            mChatCallbackHandler->onMessageDeliveredTo(globalId, participant, receiptTime);
        }
        break;
    default:
        break;
    }
}

// The message's own state where no member's receipt tells: liblinphone gives the sender no
// receipt of its own while it has only this one device, so the message's Delivered (the
// server took it) is the own "delivered". A message that fails before any member could answer
// (its upload refused, its encryption impossible) gets no member's receipt either; a member's
// refusal is reported with that member's receipt.
void LinphoneTransport::onMessageStateChanged(LinphoneChatMessage* message, LinphoneChatMessageState state) {
    // Comes before the early returns below, so that a finished message is also released without a
    // handler and when it was sent from another device. The release is deferred because the
    // message is still needed for the rest of this callback.
    if (isFinalState(message, state)) {
        releaseMessageLater(message, state);
    }
    // Only a received message downloads: a sent one whose upload failed goes NotDelivered
    // next and fails there, and never counts against a download.
    if (mChatCallbackHandler && state == LinphoneChatMessageStateFileTransferError &&
        !linphone_chat_message_is_outgoing(message)) {
        // The failed download is known by the message's local id, and nothing below applies to a
        // received message.
        mChatCallbackHandler->onAttachmentDownloadFailed(getMessageLocalId(message));
        return;
    }
    // From here on only messages sent by this device matter; for others, the receipts of the
    // members are the source.
    if (!mChatCallbackHandler || !isSentFromThisDevice(message)) {
        return;
    }
    const std::string localId = getMessageLocalId(message);
    const std::string globalId = textOf(linphone_chat_message_get_message_id(message));
    // Covers the sender with a single device, for whom no own receipt comes. With more devices,
    // the own receipt in onParticipantImdnStateChanged reports the delivery as well.
    if (state == LinphoneChatMessageStateDelivered) {
        VLOG(1, "Message %s / %s was delivered", localId.c_str(), globalId.c_str());
        mChatCallbackHandler->onMessageDelivered(
            localId, "", milliseconds(linphone_chat_message_get_time(message)), globalId);
        return;
    }
    if (state != LinphoneChatMessageStateNotDelivered) {
        return;
    }
    // If a member refused the message, onParticipantImdnStateChanged reports the failure with that
    // member's receipt, and a report from here would be a second one. The order also keeps the
    // shutdown log line away from messages that a member refused.
    if (!failedBeforeAnyMember(message) || isCutOffByShutdown(localId)) {
        return;
    }
    VLOG(1, "Message %s failed before any member received it", localId.c_str());
    // A message that failed early may not have a global id yet. An empty entry in the set would
    // stand for each such message, so it is left out.
    if (!globalId.empty()) {
        mFailedOnThisSide.insert(globalId);
    }
    mChatCallbackHandler->onMessageSendFailed(localId, globalId, linphone_chat_message_is_secured(message));
}

// Asks for the receipts with NotDelivered: an empty result comes as a null list and means that no
// member refused, so the failure arose on the sender's side.
bool LinphoneTransport::failedBeforeAnyMember(LinphoneChatMessage* message) {
    bctbx_list_t* refusals =
        linphone_chat_message_get_participants_by_imdn_state(message, LinphoneChatMessageStateNotDelivered);
    const bool refusedByMember = refusals != nullptr;
    // The list and the reference to each receipt in it belong to the caller, so both are released.
    // The answer is taken from the pointer beforehand. The cast is needed because the unref
    // function takes a typed pointer and the list a generic one.
    bctbx_list_free_with_data(refusals,
                              reinterpret_cast<bctbx_list_free_func>(linphone_participant_imdn_state_unref));
    return !refusedByMember;
}

// Used as a condition by both failure paths. The answer is the same for all messages, and the id
// serves only the log line that is written when a shutdown is in progress.
bool LinphoneTransport::isCutOffByShutdown(const std::string& messageId) const {
    if (mShuttingDown) {
        VLOG(1, "Message %s was cut off by the shutdown: it is sent again after the next start",
             messageId.c_str());
    }
    return mShuttingDown;
}

// Nothing more happens to a sent message that failed or that every member has read, nor to a
// received one whose download ended; a sent message passes through FileTransferDone on its way.
bool LinphoneTransport::isFinalState(const LinphoneChatMessage* message, LinphoneChatMessageState state) {
    // Delivered and DeliveredToUser are not final for a sent message, because more receipts can
    // follow until all have read it.
    if (linphone_chat_message_is_outgoing(message)) {
        return state == LinphoneChatMessageStateNotDelivered || state == LinphoneChatMessageStateDisplayed;
    }
    // Here only the download counts. A received message that has been displayed is not finished,
    // since its attachment may still be fetched.
    return state == LinphoneChatMessageStateFileTransferDone ||
           state == LinphoneChatMessageStateFileTransferError;
}

// Gives whole percent from 0 to 100 for the progress display.
int32_t LinphoneTransport::transferPercent(size_t offset, size_t total) {
    // liblinphone reports a total of 0 while it does not know the size yet.
    if (total == 0) {
        return 0;
    }
    // Limiting the offset to the total keeps the result at 100 even if more bytes are reported
    // than announced. The multiplication comes first, as the division alone would give 0 until the
    // end. The result is rounded down: 999 of 1000 bytes gives 99, and 100 appears only when
    // everything is transferred.
    return static_cast<int32_t>(std::min<size_t>(offset, total) * 100 / total);
}

void LinphoneTransport::onFileTransferProgressEvent(LinphoneChatMessage* message, LinphoneContent* content,
                                                    size_t offset, size_t total) {
    if (mChatCallbackHandler) {
        // The transfer id is formed as in onFileTransferRecv, so the handler can match the
        // progress with the bytes of the same attachment.
        mChatCallbackHandler->onAttachmentProgress(getMessageLocalId(message), transferIdOf(message, content),
                                                   transferPercent(offset, total));
    }
}

// Supplies the next piece of an upload. liblinphone says where the piece starts and how many bytes
// it may have, the handler reads them, and they are copied into the buffer. The early returns
// leave the buffer as it was.
void LinphoneTransport::onFileTransferSendChunk(LinphoneChatMessage* message, LinphoneContent* content,
                                                size_t offset, size_t size, LinphoneBuffer* buffer) {
    // Counted before the checks, so it reflects each request from liblinphone, even one that
    // yields no bytes.
    ++mTransferPieces;
    const char* name = linphone_content_get_name(content);
    if (name == nullptr || !mChatCallbackHandler) {
        return;
    }
    // The content's name carries the attachment id, so the name given when the message was built
    // must be one that attachmentIdOf can read.
    const std::string attachmentId = attachmentIdOf(name);
    if (attachmentId.empty()) {
        VLOG_ERROR("Attachment id is missing");
        return;
    }
    const SecureBytes bytes = mChatCallbackHandler->readAttachmentChunk(attachmentId, offset, size);
    // No bytes although some were asked for means that the attachment could not be read. A request
    // for 0 bytes has an empty result by nature and goes on.
    if (bytes.empty() && size > 0) {
        abortUpload(message, attachmentId);
        return;
    }
    // liblinphone's buffer holds size bytes: more would be written past its end.
    if (bytes.size() > size) {
        VLOG_WARNING("Attachment %s gave %zu bytes for a chunk of %zu: cut to the chunk",
                     attachmentId.c_str(), bytes.size(), size);
    }
    // A short piece is passed on with its real length. For a request of 4096 bytes, 1000 bytes are
    // set as 1000, and 5000 bytes are cut to 4096.
    linphone_buffer_set_content(buffer, bytes.data(), std::min<size_t>(bytes.size(), size));
}

// Ends an upload whose data is gone. The handler is not told from here: the cancellation leads to
// onMessageStateChanged with NotDelivered, and that reports the failure once, provided no member
// has refused the message and no shutdown is in progress.
void LinphoneTransport::abortUpload(LinphoneChatMessage* message, const std::string& attachmentId) {
    VLOG_ERROR("Attachment %s cannot be read: upload of message %s stopped", attachmentId.c_str(),
               getMessageLocalId(message).c_str());
    // The cancelled message goes NotDelivered, which reports it failed.
    linphone_chat_message_cancel_file_transfer(message);
}

// Passes one received piece of a download to the handler, which has to put the pieces together;
// the call carries no offset, so their order of arrival matters.
void LinphoneTransport::onFileTransferRecv(LinphoneChatMessage* message, LinphoneContent* content,
                                           const LinphoneBuffer* buffer) {
    // Counts pieces of downloads in the same counter as those of uploads, also when there is no
    // handler to take them.
    ++mTransferPieces;
    if (!mChatCallbackHandler) {
        return;
    }
    const uint8_t* data = linphone_buffer_get_content(buffer);
    const size_t size = linphone_buffer_get_size(buffer);
    // The buffer belongs to liblinphone, so its bytes are copied before the callback returns. A
    // buffer without data gives an empty piece, which is still passed on.
    SecureBytes bytes = data != nullptr ? SecureBytes(data, data + size) : SecureBytes();
    // The copy is moved to the handler, so the bytes are not duplicated again. Type and subtype
    // are the two halves of the MIME type, as "image" and "png".
    mChatCallbackHandler->onAttachmentDownloaded(transferIdOf(message, content), std::move(bytes),
                                                 textOf(linphone_content_get_type(content)),
                                                 textOf(linphone_content_get_subtype(content)));
}

} // namespace vantorel
