#pragma once

#include <condition_variable>
#include <linphone/core.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sipregistrar {
class SipRegistrar;
}

namespace chatfocus {

// Where the focus finds its registrar.
struct FocusSettings {
    std::string domain;        // the SIP domain: the registrar's address or its name
    std::string address;       // where the registrar listens; empty when the domain is it
    int proxyPort = 0;         // the registrar's TCP port for the focus's requests
    std::string controlSocket; // the registrar's binrpc socket, for the device lookups
    std::string folder;        // the focus core's configuration and databases (must exist)

    // The settings of a registrar started with a chat focus, with the folder.
    static FocusSettings of(const sipregistrar::SipRegistrar& registrar, const std::string& folder);
};

// The group-chat focus of the tests: a liblinphone core in conference-server mode that
// registers at the test registrar as "conference-factory", gives every new room the address
// "sip:chatroom-<token>@<domain>" and every participant the devices (GRUUs) that are
// registered for it. Its core lives on a thread of its own from construction to destruction.
// liblinphone 5.1 leaks the server rooms of a stopped core (LeakSanitizer reports them when
// the process ends), so tests run the focus as a child process (ChatFocusProcess).
class ChatFocus {
public:
    // Throws std::runtime_error when the core does not start or does not register in time.
    explicit ChatFocus(FocusSettings settings);
    ~ChatFocus();
    ChatFocus(const ChatFocus&) = delete;
    ChatFocus& operator=(const ChatFocus&) = delete;

    // "sip:conference-factory@<domain>"
    std::string factoryUri() const;

private:
    enum class State { Starting, Registered, Failed, Stopped };

    void run();
    LinphoneCore* createCore();
    void addAccount(LinphoneCore* core);
    void setState(State state);
    const std::string& registrarAddress() const;
    void giveRoomAddress(LinphoneChatRoom* room);
    void giveDevices(LinphoneChatRoom* room, const LinphoneAddress* participant);

    static ChatFocus& of(LinphoneCore* core);
    static void onRegistration(LinphoneCore* core, LinphoneAccount* account, LinphoneRegistrationState state,
                               const char* message);
    static void onRoomState(LinphoneCore* core, LinphoneChatRoom* room, LinphoneChatRoomState state);
    static void onRoomAddressNeeded(LinphoneChatRoom* room);
    static void onDevicesNeeded(LinphoneChatRoom* room, const LinphoneAddress* participant);

    FocusSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Starting;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace chatfocus
