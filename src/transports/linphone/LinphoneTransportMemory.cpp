#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

void LinphoneTransport::keepRoom(LinphoneChatRoom* room) {
    VLOG(1, "Adding room %p", static_cast<void*>(room));
    mKeptRooms = bctbx_list_append(mKeptRooms, linphone_chat_room_ref(room));
}

void LinphoneTransport::keepMessage(LinphoneChatMessage* message) {
    // The list takes over the reference of the message's creator.
    VLOG(1, "Adding chat message %p", static_cast<void*>(message));
    mKeptMessages = bctbx_list_append(mKeptMessages, message);
}

void LinphoneTransport::cleanKeptObjects() {
    VLOG(1, "Cleaning %lu Linphone rooms", static_cast<unsigned long>(bctbx_list_size(mKeptRooms)));
    for (bctbx_list_t* entry = mKeptRooms; entry != nullptr; entry = bctbx_list_next(entry)) {
        auto* room = static_cast<LinphoneChatRoom*>(bctbx_list_get_data(entry));
        unbindRoom(room);
        linphone_chat_room_unref(room);
    }
    mKeptRooms = bctbx_list_free(mKeptRooms);
    VLOG(1, "Cleaning %lu Linphone messages", static_cast<unsigned long>(bctbx_list_size(mKeptMessages)));
    for (bctbx_list_t* entry = mKeptMessages; entry != nullptr; entry = bctbx_list_next(entry)) {
        auto* message = static_cast<LinphoneChatMessage*>(bctbx_list_get_data(entry));
        unbindMessage(message);
        linphone_chat_message_unref(message);
    }
    mKeptMessages = bctbx_list_free(mKeptMessages);
}

} // namespace vantorel
