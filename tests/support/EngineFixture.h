#pragma once

// A real engine in temporary folders, with the fake transport (or a transport of the
// test's own), its key store over files, the root CA of the test PKI, and the stand-in
// organisation server. `offerAccount` and `enrol` take a new device through the invitation,
// the provisioning and the registration of an account at the stand-in, as a user does. The
// application's events are recorded by the messenger.

#include "DataEndpoints.h"
#include "DataImageBuilder.h"
#include "DeviceEndpoints.h"
#include "EnrolmentEndpoints.h"
#include "FakeTransport.h"
#include "KeyEndpoints.h"
#include "StandInTest.h"
#include "TestMessenger.h"
#include "ThreadTestDoubles.h"
#include "handlers/ServiceLocator.h"
#include "messenger/events/ConnectionEvents.h"
#include "messenger/requests/AccountMessages.h"
#include "threads/SdkThread.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {

class EngineFixture : public StandInTest {
protected:
    static constexpr const char* kPassword = "secret";
    static constexpr const char* kDeviceKey = "device-1";
    static constexpr const char* kInviteId = "inv-42";

    void TearDown() override {
        stopMessenger();
        enrolmentServer.stop();
        StandInTest::TearDown();
    }

    MessengerSetup setup() { return folders.setup(transport, orgserver::TestPki::instance().file("ca.pem")); }

    TestMessenger& makeMessenger() { return makeMessenger(setup()); }
    TestMessenger& makeMessenger(const MessengerSetup& messengerSetup) {
        messenger = std::make_unique<TestMessenger>(messengerSetup);
        return *messenger;
    }
    // Builds the messenger (unless there is one) and starts it.
    TestMessenger& startMessenger() {
        if (!messenger) {
            makeMessenger();
        }
        messenger->start();
        return *messenger;
    }
    void stopMessenger() {
        if (messenger) {
            messenger->stop();
            messenger.reset();
        }
    }
    MessengerImpl& engine() const { return messenger->engine(); }
    RecordingEvents& events() const { return *messenger->events; }

    // Waits until the application was told of an event of the class.
    template <class T> bool waitForEvent(std::size_t count = 1) const {
        return eventually([&] { return events().of<T>().size() >= count; });
    }

    // ---- The organisation's account at the stand-in ----

    // The account behind the invitation; the server keeps the database key's share when
    // asked to. Every service of the account is on `primary`.
    void offerAccount(bool keyOnServer = true) {
        enrolmentServer.start();
        const orgserver::DeviceCredentials credentials{"alice", kPassword, kDeviceKey};
        keyService = orgserver::KeyEndpoints::install(primary, credentials);
        data = orgserver::DataEndpoints::install(primary, credentials);
        device = orgserver::DeviceEndpoints::install(primary, credentials);
        orgserver::EnrolmentAccount account;
        account.provision = {"example.org", "alice", kPassword, kDeviceKey, "Alice", "", "", ""};
        account.systemName = "Example";
        account.features = {{"AC08C3EB-50CB-4BED-86C1-8E333fD73193", "featureDbKeyOnServer", "1",
                             keyOnServer ? 1 : 0}};
        enrolment = orgserver::EnrolmentEndpoints::install(enrolmentServer, primary, account, kInviteId);
        data->serve(orgserver::DataEndpoints::Item::Settings, text(enrolment->settingsImage()));
        data->serve(orgserver::DataEndpoints::Item::Phonebook,
                    text(dataimages::DataImageBuilder().phonebook({2, 3}, "example.org", 5).bytes()));
    }

    std::string provisioningUrl() const {
        return enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=" + kInviteId;
    }

    // Posts the provisioning request as the application does and waits for its last state
    // (10 done, 11 failed, 0 nothing to do); the states it reported.
    std::vector<int> enrol() {
        const std::size_t before = events().of<ProvisioningResp>().size();
        engine().getServiceLocator()->get<SdkThread>()->sendRequest(std::make_shared<ProvisioningReq>(provisioningUrl()));
        std::vector<int> states;
        const bool ended = eventually([&] {
            states.clear();
            const auto answers = events().of<ProvisioningResp>();
            for (std::size_t i = before; i < answers.size(); ++i) {
                states.push_back(answers[i]->getState());
            }
            return !states.empty() && (states.back() == 0 || states.back() == 10 || states.back() == 11);
        });
        EXPECT_TRUE(ended) << "the enrolment did not end";
        return states;
    }

    static std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    DeviceFolders folders;
    const TempDir& storage = folders.storage;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::unique_ptr<TestMessenger> messenger;

    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    std::shared_ptr<orgserver::EnrolmentEndpoints> enrolment;
    std::shared_ptr<orgserver::KeyEndpoints> keyService;
    std::shared_ptr<orgserver::DataEndpoints> data;
    std::shared_ptr<orgserver::DeviceEndpoints> device;
};

} // namespace vantorel::test
