/*
 * Turns liblinphone's C callbacks into lists that a test can read afterwards. The core callbacks
 * carry the recorder as user data, and the room callbacks are attached when a room first reports a
 * state, so joins are recorded from then on. Rooms and messages are held by references of the
 * recorder's own until it is destroyed.
 */
#include "ChatRecorder.h"

#include <algorithm>

namespace vantorel::test {

ChatRecorder::ChatRecorder(LinphoneCore* core)
    : core_(core), callbacks_(linphone_factory_create_core_cbs(linphone_factory_get())),
      roomCallbacks_(linphone_factory_create_chat_room_cbs(linphone_factory_get())) {
    linphone_chat_room_cbs_set_user_data(roomCallbacks_, this);
    linphone_chat_room_cbs_set_conference_joined(roomCallbacks_, &ChatRecorder::onJoined);
    linphone_core_cbs_set_user_data(callbacks_, this);
    linphone_core_cbs_set_chat_room_state_changed(callbacks_, &ChatRecorder::onRoomState);
    linphone_core_cbs_set_message_received(callbacks_, &ChatRecorder::onMessage);
    linphone_core_add_callbacks(core_, callbacks_);
}

// Detaches the core callbacks first, so that no event can reach the recorder while its lists are
// being released. Each unref answers one ref taken in onRoomState or onMessage.
ChatRecorder::~ChatRecorder() {
    linphone_core_remove_callbacks(core_, callbacks_);
    linphone_core_cbs_unref(callbacks_);
    for (ReceivedMessage& received : received_) {
        linphone_chat_message_unref(received.message);
    }
    for (LinphoneChatRoom* room : rooms_) {
        linphone_chat_room_remove_callbacks(room, roomCallbacks_);
        linphone_chat_room_unref(room);
    }
    linphone_chat_room_cbs_unref(roomCallbacks_);
}

LinphoneChatRoom* ChatRecorder::roomIn(LinphoneChatRoomState state) const {
    // Searches the history from its end, and a room counts even if it has since moved on. After A
    // created, B created, A deleted, asking for the created state gives B.
    const auto found = std::find_if(states_.rbegin(), states_.rend(),
                                    [state](const auto& entry) { return entry.second == state; });
    return found != states_.rend() ? found->first : nullptr;
}

bool ChatRecorder::hasJoined(LinphoneChatRoom* room) const {
    return std::find(joined_.begin(), joined_.end(), room) != joined_.end();
}

// Works only inside a core callback, because liblinphone names the current callbacks only while it
// is calling them.
ChatRecorder& ChatRecorder::of(LinphoneCore* core) {
    return *static_cast<ChatRecorder*>(
        linphone_core_cbs_get_user_data(linphone_core_get_current_callbacks(core)));
}

void ChatRecorder::onRoomState(LinphoneCore* core, LinphoneChatRoom* room, LinphoneChatRoomState state) {
    ChatRecorder& recorder = of(core);
    // A room reports many states; this keeps it to one reference and one set of callbacks, which
    // the destructor undoes once.
    if (std::find(recorder.rooms_.begin(), recorder.rooms_.end(), room) == recorder.rooms_.end()) {
        recorder.rooms_.push_back(linphone_chat_room_ref(room));
        linphone_chat_room_add_callbacks(room, recorder.roomCallbacks_);
    }
    recorder.states_.emplace_back(room, state);
}

void ChatRecorder::onMessage(LinphoneCore* core, LinphoneChatRoom*, LinphoneChatMessage* message) {
    const char* type = linphone_chat_message_get_content_type(message);
    const char* text = linphone_chat_message_get_utf8_text(message);
    // Both strings may be null, which std::string must not be given. The reference keeps the
    // message usable after the callback returns.
    of(core).received_.push_back(
        {type != nullptr ? type : "", text != nullptr ? text : "", linphone_chat_message_ref(message)});
}

void ChatRecorder::onJoined(LinphoneChatRoom* room, const LinphoneEventLog*) {
    auto* recorder = static_cast<ChatRecorder*>(
        linphone_chat_room_cbs_get_user_data(linphone_chat_room_get_current_callbacks(room)));
    recorder->joined_.push_back(room);
}

std::string addressOf(LinphoneChatRoom* room) {
    const LinphoneAddress* address = room != nullptr ? linphone_chat_room_get_peer_address(room) : nullptr;
    if (address == nullptr) {
        return {};
    }
    // The caller owns this string, so it is copied before it is freed.
    char* text = linphone_address_as_string_uri_only(address);
    std::string result = text;
    bctbx_free(text);
    return result;
}

} // namespace vantorel::test
