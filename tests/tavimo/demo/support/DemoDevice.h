#pragma once

// One demo user's device as a second engine: a real engine with the SIP stack in temporary
// folders, enrolled with the user's invitation of the demo organisation and registered at
// its registrar, looking names up at the organisation's name server. It leaves its rooms
// before it stops, as the SIP stack frees only rooms whose session has ended.

#include "DemoOrganisation.h"
#include "EngineFixture.h"

#include <QtTest>
#include <memory>
#include <string>

class DemoDevice {
public:
    static constexpr int kEnrolmentDone = 10;
    static constexpr int kRegisteredMilliseconds = 120'000;

    DemoDevice(const DemoOrganisation& organisation, const std::string& user)
        : transport_(std::make_shared<vantorel::test::NamedRegistrarTransport>(
              folders_.storage.path(), organisation.nameServer().toStdString())) {
        transport_->setLinphoneDbPath(folders_.storage.file("linphone.db"));
        transport_->setLimeDbPath(folders_.storage.file("lime.db"));
        vantorel::test::MessengerSetup setup = folders_.setup(transport_, organisation.caFile().toStdString());
        setup.threadNameSuffix = user.substr(0, 1);
        messenger_ = std::make_unique<vantorel::test::TestMessenger>(setup);
    }
    ~DemoDevice() {
        const bool left = QTest::qWaitFor(
            [this] {
                vantorel::test::leaveSipRooms(*transport_);
                return !vantorel::test::isLeavingSipRooms(*transport_);
            },
            kRegisteredMilliseconds);
        if (!left) {
            qWarning() << "Rooms stayed open when a demo device stopped: the SIP stack keeps them";
        }
        messenger_->stop();
    }
    DemoDevice(const DemoDevice&) = delete;
    DemoDevice& operator=(const DemoDevice&) = delete;

    // Enrols with the invitation and waits until the device is registered; false when either
    // failed.
    bool enrol(const QString& invitation) {
        messenger_->start();
        const std::vector<int> states = vantorel::test::enrolEngine(*messenger_, invitation.toStdString());
        return !states.empty() && states.back() == kEnrolmentDone &&
               QTest::qWaitFor([this] { return isRegistered(); }, kRegisteredMilliseconds);
    }

    // The events the engine told the application of.
    vantorel::test::RecordingEvents& events() const { return *messenger_->events; }
    vantorel::Messenger& app() const { return *messenger_; }

private:
    bool isRegistered() const {
        const auto states = messenger_->events->of<vantorel::RegistrationEvent>();
        return std::any_of(states.begin(), states.end(), [](const auto& event) {
            return event->getState() == vantorel::RegistrationStatusOnline;
        });
    }

    vantorel::test::DeviceFolders folders_;
    std::shared_ptr<vantorel::test::NamedRegistrarTransport> transport_;
    std::unique_ptr<vantorel::test::TestMessenger> messenger_;
};
