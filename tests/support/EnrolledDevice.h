#pragma once

// A real engine over the fake transport, enrolled at a stand-in organisation of its own, for
// tests outside GoogleTest's fixtures (the desktop program's Qt tests): its main database
// is open once `startAndEnrol` returns true.

#include "EngineFixture.h"
#include "QuickKeyDerivation.h"

#include <memory>
#include <string>

namespace vantorel::test {

class EnrolledDevice {
public:
    EnrolledDevice() {
        useQuickKeyDerivation();
        enrolmentServer.start();
        services.start();
        account = StandInAccount::install(enrolmentServer, services, {.inviteId = kInviteId});
        messenger = std::make_unique<TestMessenger>(
            folders.setup(std::make_shared<FakeTransport>(), orgserver::TestPki::instance().file("ca.pem")));
    }
    ~EnrolledDevice() {
        messenger->stop();
        messenger.reset();
        enrolmentServer.stop();
        services.stop();
    }
    EnrolledDevice(const EnrolledDevice&) = delete;
    EnrolledDevice& operator=(const EnrolledDevice&) = delete;

    bool startAndEnrol() {
        messenger->start();
        const std::vector<int> states =
            enrolEngine(*messenger, enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) +
                                        "?invite=" + kInviteId);
        return !states.empty() && states.back() == 10 &&
               eventually([this] { return messenger->isDatabaseOpen(); });
    }

    static constexpr const char* kInviteId = "inv-device";

    DeviceFolders folders;
    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    orgserver::OrgServer services{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    StandInAccount account;
    std::unique_ptr<TestMessenger> messenger;
};

} // namespace vantorel::test
