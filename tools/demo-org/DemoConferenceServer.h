#pragma once

#include <condition_variable>
#include <linphone/core.h>
#include <mutex>
#include <string>
#include <thread>

// The demo organisation's conference server: a plain SIP core registered at the registrar as
// the user that every call to the organisation's conference domain reaches, which answers
// each such call and keeps it up until the caller hangs up; a caller hears silence. Its work
// runs on a thread of its own from construction to destruction; failures and each key tone a
// caller sends are written to the standard error.
class DemoConferenceServer {
public:
    // The registrar's user of the server, whose client certificate the test PKI issues.
    static constexpr const char* kUser = "conferences";

    struct Settings {
        std::string folder;   // the server's own (must exist)
        std::string address;  // the registrar's loopback address, where media is bound too
        std::string domain;   // the registrar's SIP domain
        std::string password; // the user's digest password
        std::string caFile;
        std::string certificateFile;
        std::string keyFile;
        std::string nameServer; // the organisation's name server, "[<address>]:<port>"
    };

    explicit DemoConferenceServer(Settings settings);
    ~DemoConferenceServer();
    DemoConferenceServer(const DemoConferenceServer&) = delete;
    DemoConferenceServer& operator=(const DemoConferenceServer&) = delete;

private:
    void run(const std::stop_token& stop);
    LinphoneCore* createCore() const;
    void addAccount(LinphoneCore* core) const;

    Settings settings_;
    // Only for the pause between two rounds of the core's work, which a stop cuts short.
    std::mutex mutex_;
    std::condition_variable_any stopped_;
    std::jthread worker_;
};
