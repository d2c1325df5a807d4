#pragma once

#include "communication-sdk/Messenger.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
class Participant;
class Room;
} // namespace vantorel

// The demo organisation's colleague: a headless SDK engine enrolled at the organisation as
// one of its people. A fresh organisation has no room, so the colleague opens one, "Welcome",
// with the demo users as they become reachable (registered, their keys at the key server),
// adds each later one to it, and greets the new members there. It keeps the room and the
// members it has greeted in its folder, so that a later run goes on in the same room. Its
// work runs on a thread of its own from construction to destruction; failures are written to
// the standard error, with the engine's log, and tried again on the next round.
class DemoColleague : public vantorel::Messenger {
public:
    struct Settings {
        std::string folder;          // the colleague's own, kept from run to run (must exist)
        std::string caFile;          // the organisation's root
        std::string nameServer;      // the organisation's name server, "<address>:<port>"
        std::string provisioningUrl; // the colleague's invitation
        std::string domain;          // the organisation's; a user's id is "<user>@<domain>"
        std::vector<std::string> users;
        // Whether the user's device can be given a room and read its messages now.
        std::function<bool(const std::string& user)> reachable;
    };

    static constexpr const char* kSubject = "Welcome";

    explicit DemoColleague(Settings settings);
    ~DemoColleague() override;
    DemoColleague(const DemoColleague&) = delete;
    DemoColleague& operator=(const DemoColleague&) = delete;

    void notify() override;
    // The engine's log, to the standard error.
    void log(int level, const char* line) override;

    // The greeting for the newly added members, named as the phone book names them.
    static std::string greeting(const std::vector<std::string>& names);

private:
    using Ask = std::function<void(vantorel::ResultCallback)>;
    using Final = std::function<bool(const vantorel::EventPtr&)>;

    void run(const std::stop_token& stop);
    bool enrol(const std::stop_token& stop);
    bool waitUntilRegistered(const std::stop_token& stop);
    void welcomeNewcomers(const std::stop_token& stop);
    bool addToRoom(const std::vector<std::shared_ptr<vantorel::Participant>>& newcomers,
                   const std::stop_token& stop);
    // The first answer the request gets that is final; empty on stop or after the time-out.
    vantorel::EventPtr await(const Ask& ask, const Final& final, std::chrono::seconds timeout,
                             const std::stop_token& stop);
    // Waits for the time or until stopped; false when stopped.
    bool pause(std::chrono::milliseconds time, const std::stop_token& stop);
    void loadState();
    void saveState() const;

    Settings settings_;
    std::string roomId_;
    std::set<std::string> welcomed_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool registered_ = false;
    std::jthread worker_;
};
