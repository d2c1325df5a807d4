#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

void LinphoneTransport::keepRoom(LinphoneChatRoom* room) {
    VLOG(1, "Adding room %p", static_cast<void*>(room));
    mKeptRooms = bctbx_list_append(mKeptRooms, linphone_chat_room_ref(room));
}

void LinphoneTransport::keepMessage(LinphoneChatMessage* message) {
    // The list takes over the reference of the message's creator or finder; a message it
    // holds already (sent again, downloaded again) gives the second reference back.
    if (bctbx_list_find(mKeptMessages, message) != nullptr) {
        VLOG(1, "Chat message %p is held already", static_cast<void*>(message));
        linphone_chat_message_unref(message);
        return;
    }
    VLOG(1, "Adding chat message %p", static_cast<void*>(message));
    mKeptMessages = bctbx_list_append(mKeptMessages, message);
}

// liblinphone may still use the message after telling of its state: it is let go once the
// iteration is over.
void LinphoneTransport::releaseMessageLater(LinphoneChatMessage* message, LinphoneChatMessageState state) {
    if (bctbx_list_find(mKeptMessages, message) == nullptr) {
        return;
    }
    VLOG(1, "Releasing chat message %p in final state %s", static_cast<void*>(message),
         linphone_chat_message_state_to_string(state));
    mKeptMessages = bctbx_list_remove(mKeptMessages, message);
    mFinishedMessages = bctbx_list_append(mFinishedMessages, message);
}

void LinphoneTransport::releaseFinishedMessages() {
    for (bctbx_list_t* entry = mFinishedMessages; entry != nullptr; entry = bctbx_list_next(entry)) {
        auto* message = static_cast<LinphoneChatMessage*>(bctbx_list_get_data(entry));
        unbindMessage(message);
        linphone_chat_message_unref(message);
    }
    mFinishedMessages = bctbx_list_free(mFinishedMessages);
}

void LinphoneTransport::cleanKeptObjects() {
    VLOG(1, "Cleaning %lu Linphone rooms", static_cast<unsigned long>(bctbx_list_size(mKeptRooms)));
    for (bctbx_list_t* entry = mKeptRooms; entry != nullptr; entry = bctbx_list_next(entry)) {
        auto* room = static_cast<LinphoneChatRoom*>(bctbx_list_get_data(entry));
        unbindRoom(room);
        linphone_chat_room_unref(room);
    }
    mKeptRooms = bctbx_list_free(mKeptRooms);
    // The rooms the core loaded at its start are bound without being kept.
    for (const bctbx_list_t* entry = linphone_core_get_chat_rooms(mCore); entry != nullptr;
         entry = bctbx_list_next(entry)) {
        unbindRoom(static_cast<LinphoneChatRoom*>(bctbx_list_get_data(entry)));
    }
    releaseFinishedMessages();
    VLOG(1, "Cleaning %lu Linphone messages", static_cast<unsigned long>(bctbx_list_size(mKeptMessages)));
    for (bctbx_list_t* entry = mKeptMessages; entry != nullptr; entry = bctbx_list_next(entry)) {
        auto* message = static_cast<LinphoneChatMessage*>(bctbx_list_get_data(entry));
        unbindMessage(message);
        linphone_chat_message_unref(message);
    }
    mKeptMessages = bctbx_list_free(mKeptMessages);
}

} // namespace vantorel
