#pragma once

// Users' devices over real engines with the real SIP stack, each enrolled at a stand-in of its
// own and registered at a local registrar; with the group-chat focus and a key server for the
// members' keys when the test chats in groups. The servers run until stop.

#include "ChatFocusProcess.h"
#include "EngineFixture.h"
#include "LimeEndpoints.h"
#include "OrgServer.h"
#include "TempDir.h"
#include "TestPki.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RegisteredSipDevices {
public:
    static constexpr int kEnrolmentDone = 10;
    // The first message of a room waits for the focus to make it and for the members' keys.
    static constexpr int kOverSipSeconds = 90;

    struct Options {
        bool groupChat = false;
    };

    // Enrols the users' devices side by side (an enrolment mostly waits on its engine's threads
    // and its stand-in) and waits until each is registered: empty when that went well, else
    // what failed.
    std::string start(const std::vector<sipregistrar::SipUser>& users, const Options& options) {
        registrar_ = std::make_unique<sipregistrar::SipRegistrar>(
            users, sipregistrar::SipRegistrar::Options{.chatFocus = options.groupChat, .namedDomain = true});
        std::string limeUrl;
        if (options.groupChat) {
            focus_.emplace(chatfocus::FocusSettings::of(*registrar_, focusFolder_.path()));
            keyServer_.emplace("127.0.0.1", orgserver::TestPki::instance().sipStackTls());
            keyServer_->start();
            keys_ = orgserver::LimeEndpoints::install(*keyServer_, keyFolder_.file("lime-server.sqlite"));
            limeUrl = keyServer_->url(orgserver::LimeEndpoints::kPath);
        }
        for (const auto& user : users) {
            devices_.push_back(std::make_unique<vantorel::test::SipDevice>(*registrar_, user.name, user.password,
                                                                           user.name.substr(0, 1), limeUrl));
        }
        std::vector<std::vector<int>> states(devices_.size());
        {
            std::vector<std::jthread> enrolments;
            for (std::size_t index = 0; index < devices_.size(); ++index) {
                enrolments.emplace_back([this, &states, index] { states[index] = devices_[index]->startAndEnrol(); });
            }
        }
        for (std::size_t index = 0; index < devices_.size(); ++index) {
            if (states[index].empty() || states[index].back() != kEnrolmentDone) {
                return users[index].name;
            }
            vantorel::test::SipDevice& device = *devices_[index];
            if (!vantorel::test::eventually([&device] { return device.isConnected(); })) {
                return registrar_->output();
            }
        }
        return {};
    }

    // Alice (device 0) and Bob (device 1), chatting in groups.
    std::string startAliceAndBob() {
        return start({{"alice", "alice-engine-password"}, {"bob", "bob-engine-password"}},
                     {.groupChat = true});
    }
    // The SIP stack frees a room only once its session has ended: leaves the open rooms, then
    // stops.
    void stopAfterChatting() {
        leaveOpenRooms();
        stop();
    }

    // A room still open when its engine stops stays allocated in the SIP library. A room may
    // reach Created only after a first leave, and a leave that crossed a change of the room's
    // session puts it back: leaving is asked again while waiting. False when rooms stayed open.
    bool leaveOpenRooms() {
        return vantorel::test::eventually([this] {
            for (const auto& device : devices_) {
                device->leaveOpenRooms();
            }
            return std::none_of(devices_.begin(), devices_.end(),
                                [](const auto& device) { return device->isLeavingRooms(); });
        });
    }

    void stop() {
        devices_.clear();
        focus_.reset();
        if (keyServer_) {
            keyServer_->stop();
        }
        registrar_.reset();
    }
    ~RegisteredSipDevices() { stop(); }

    vantorel::test::SipDevice& operator[](std::size_t index) const { return *devices_[index]; }
    const sipregistrar::SipRegistrar& registrar() const { return *registrar_; }
    // The users' address, in the accounts' domain.
    std::string address(const std::string& user) const { return user + "@" + domain(); }
    // The accounts' domain: the registrar's without its "vrmq." prefix.
    std::string domain() const { return registrar_->domain().substr(std::string("vrmq.").size()); }

private:
    std::unique_ptr<sipregistrar::SipRegistrar> registrar_;
    vantorel::test::TempDir focusFolder_;
    vantorel::test::TempDir keyFolder_;
    std::optional<chatfocus::ChatFocusProcess> focus_;
    std::optional<orgserver::OrgServer> keyServer_;
    std::shared_ptr<orgserver::LimeEndpoints> keys_;
    std::vector<std::unique_ptr<vantorel::test::SipDevice>> devices_;
};
