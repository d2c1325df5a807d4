#pragma once

#include "ChatFocus.h"
#include "ChildProcess.h"

#include <optional>
#include <string>

namespace chatfocus {

// The group-chat focus as a child process (tavimo-chat-focus), for tests that keep its core
// out of their own process. Stopped by its process id when the object goes.
class ChatFocusProcess {
public:
    // Returns once the focus has registered; throws std::runtime_error when it does not.
    explicit ChatFocusProcess(const FocusSettings& settings);
    ChatFocusProcess(const ChatFocusProcess&) = delete;
    ChatFocusProcess& operator=(const ChatFocusProcess&) = delete;

    // "sip:conference-factory@<domain>", as the focus printed it.
    const std::string& factoryUri() const { return factoryUri_; }
    // Stops the focus where it is (SIGSTOP), so that what reaches it waits unanswered, and
    // lets it go on (SIGCONT).
    void freeze() const;
    void thaw() const;
    // What the focus wrote to its standard error so far.
    std::string output() const;

private:
    void signal(int number) const;

    std::string log_;
    std::string factoryUri_;
    std::optional<sipregistrar::ChildProcess> process_;
};

} // namespace chatfocus
