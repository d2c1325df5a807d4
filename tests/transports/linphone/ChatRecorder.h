#pragma once

// What a liblinphone core's chat side reports, for tests that drive the core's rooms
// directly: the rooms it learnt of and the messages it received, in order.

#include <linphone/core.h>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {

struct ReceivedMessage {
    std::string contentType;                // "type/subtype" of the message
    std::string text;                       // its UTF-8 text, "" for a file
    LinphoneChatMessage* message = nullptr; // held by the recorder
};

class ChatRecorder {
public:
    // Adds callbacks of its own to the core; remove them by destroying the recorder before the core.
    explicit ChatRecorder(LinphoneCore* core);
    ~ChatRecorder();
    ChatRecorder(const ChatRecorder&) = delete;
    ChatRecorder& operator=(const ChatRecorder&) = delete;

    // The rooms the core reported a state for, in the order it first did (held by the recorder).
    const std::vector<LinphoneChatRoom*>& rooms() const { return rooms_; }
    // The last of them that reached the state, nullptr while none has.
    LinphoneChatRoom* roomIn(LinphoneChatRoomState state) const;
    // Whether the room has been joined: the focus's first full state came and the core stored
    // the room. Messages sent before that are not stored.
    bool hasJoined(LinphoneChatRoom* room) const;
    const std::vector<ReceivedMessage>& received() const { return received_; }

private:
    static ChatRecorder& of(LinphoneCore* core);
    static void onRoomState(LinphoneCore* core, LinphoneChatRoom* room, LinphoneChatRoomState state);
    static void onMessage(LinphoneCore* core, LinphoneChatRoom* room, LinphoneChatMessage* message);
    static void onJoined(LinphoneChatRoom* room, const LinphoneEventLog* event);

    LinphoneCore* core_;
    LinphoneCoreCbs* callbacks_;
    LinphoneChatRoomCbs* roomCallbacks_;
    std::vector<LinphoneChatRoom*> rooms_;
    std::vector<std::pair<LinphoneChatRoom*, LinphoneChatRoomState>> states_;
    std::vector<ReceivedMessage> received_;
    std::vector<LinphoneChatRoom*> joined_;
};

// The room's address as text ("" without one).
std::string addressOf(LinphoneChatRoom* room);

} // namespace vantorel::test
