/*
 * Brings one benchmark device up in the constructor, servers first and engine last, and takes it
 * down engine first. Between the two, stop and start can alternate over the same folders_. A
 * running engine must be stopped before another start, which builds the new messenger before it
 * releases the old one.
 */
#include "EnrolledDevice.h"

#include "db/Database.h"

#include <stdexcept>
#include <utility>

namespace vantorel::bench {

EnrolledDevice::EnrolledDevice(const test::StandInAccount::Options& account, std::string threadSuffix)
    : threadSuffix_(std::move(threadSuffix)) {
    enrolmentServer_.start();
    services_.start();
    account_ = test::StandInAccount::install(enrolmentServer_, services_, account);
    auto& messenger = start();
    const std::string url =
        enrolmentServer_.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=" + account.inviteId;
    // A last state of 10 is not enough: the engine's own database is awaited as well.
    if (test::enrolEngine(messenger, url).back() != 10 || !test::eventually([this] { return engine().isDatabaseOpen(); })) {
        throw std::runtime_error("the enrolment of " + account.deviceKey + " failed");
    }
}

EnrolledDevice::~EnrolledDevice() {
    stop();
    enrolmentServer_.stop();
    services_.stop();
}

test::TestMessenger& EnrolledDevice::start() {
    transport_ = std::make_shared<test::FakeTransport>();
    test::MessengerSetup setup = folders_.setup(transport_, orgserver::TestPki::instance().file("ca.pem"));
    setup.threadNameSuffix = threadSuffix_;
    messenger_ = std::make_unique<test::TestMessenger>(setup);
    messenger_->start();
    if (!test::eventually([this] { return !messenger_->events->of<DbOpenEvent>().empty(); })) {
        throw std::runtime_error("the main database did not open");
    }
    return *messenger_;
}

void EnrolledDevice::stop() {
    // Lets the destructor follow an explicit stop, as the second call finds no messenger.
    if (messenger_) {
        messenger_->stop();
        messenger_.reset();
    }
}

} // namespace vantorel::bench
