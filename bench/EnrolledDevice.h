#pragma once

// One device of the engine benchmarks: folders of its own, an account at stand-in servers of
// its own (the enrolment server and the services server), and an engine with the fake
// transport (no SIP stack) over the folders, enrolled with the account's invitation.

#include "EngineFixture.h"
#include "TestPki.h"

#include <memory>
#include <string>

namespace vantorel::bench {

class EnrolledDevice {
public:
    // Starts the stand-ins, offers the account, starts the engine and enrols it; throws when
    // the enrolment fails. The engine runs afterwards, its main database open.
    explicit EnrolledDevice(const test::StandInAccount::Options& account, std::string threadSuffix = "");
    ~EnrolledDevice();
    EnrolledDevice(const EnrolledDevice&) = delete;
    EnrolledDevice& operator=(const EnrolledDevice&) = delete;

    // A new run of the program over the device's folders, once the application was told the
    // main database is open.
    test::TestMessenger& start();
    // Ends the running engine (none runs afterwards).
    void stop();

    // The running program's messenger.
    test::TestMessenger& messenger() const { return *messenger_; }
    MessengerImpl& engine() const { return messenger_->engine(); }
    // The running engine's transport.
    test::FakeTransport& transport() const { return *transport_; }
    Database& database() const { return *engine().getMainDatabase(); }
    std::string storage() const { return folders_.storage.path(); }

private:
    test::DeviceFolders folders_;
    orgserver::OrgServer enrolmentServer_{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    orgserver::OrgServer services_{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    test::StandInAccount account_;
    std::string threadSuffix_;
    std::shared_ptr<test::FakeTransport> transport_;
    std::unique_ptr<test::TestMessenger> messenger_;
};

} // namespace vantorel::bench
