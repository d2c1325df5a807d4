#pragma once

// Tests of group rooms between cores of the test users: a registrar with the group-chat
// focus (as a child process), and one core per user, each with its own folder, set up,
// connected and watched by a chat recorder. Rooms still open are left before the cores stop:
// liblinphone leaks a room whose session with the focus is up when its core stops.

#include "ChatFocusProcess.h"
#include "ChatRecorder.h"
#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::test {

class GroupRoomTest : public LoggedTest {
protected:
    void TearDown() override;

    // Starts the focus and the users' cores; prepare runs on each core before its set-up
    // (for the chat handler's answers). False when a core does not come online.
    bool startCores(
        const std::vector<std::string>& users,
        const std::function<void(SipCore&)>& prepare = [](SipCore&) {});
    SipCore& core(const std::string& user) { return *cores_.at(user); }
    ChatRecorder& chat(const std::string& user) { return *recorders_.at(user); }
    // Iterates every core until the condition holds; false when it did not within the time.
    bool iterate(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // A group room of the creator with the peers, once every member has joined it; nullptr when
    // that did not happen. The creator's room, held by its recorder.
    LinphoneChatRoom* createRoom(const std::string& creator, const std::vector<std::string>& peers,
                                 bool encrypted = false);
    // Whether the user's room is created and joined (messages sent into it are stored).
    bool hasJoined(const std::string& user, LinphoneChatRoom* room);
    // The peer's room of the same address, nullptr when it has none.
    LinphoneChatRoom* roomOf(const std::string& user, LinphoneChatRoom* room);
    // What Kamailio and the focus wrote, for failure messages.
    std::string serverOutput() const;

    sipregistrar::SipRegistrar registrar{
        {{"alice", kAlicePassword}, {"bob", kBobPassword}, {"carol", kCarolPassword}},
        sipregistrar::SipRegistrar::Options{.chatFocus = true}};

private:
    TempDir focusFolder_;
    std::optional<chatfocus::ChatFocusProcess> focus_;
    std::map<std::string, std::unique_ptr<SipCore>> cores_;
    std::map<std::string, std::unique_ptr<ChatRecorder>> recorders_;
};

// A markdown message sent to the room; the caller owns it.
LinphoneChatMessage* sendMarkdown(LinphoneChatRoom* room, const std::string& text);
// A file-transfer message of the file sent to the room under the name; the caller owns it.
LinphoneChatMessage* sendFile(LinphoneChatRoom* room, const std::string& path, const std::string& name);
// Starts the download of a received file-transfer message into the file; false when
// liblinphone refuses.
bool downloadTo(LinphoneChatMessage* message, const std::string& path);

} // namespace vantorel::test
