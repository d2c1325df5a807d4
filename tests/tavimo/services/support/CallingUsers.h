#pragma once

#include "DesktopSipDevice.h"
#include "MessengerDirectory.h"
#include "support/NotificationDaemonMock.h"
#include "tavimo/services/CallService.h"
#include "tavimo/services/NotificationService.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

// Users who call each other through their desktop call services: each enrolled at a stand-in
// of their own and registered at the local registrar, with the directory, the notifications (at
// a notification daemon stand-in) and the call service that a program makes over its messenger.
class CallingUsers {
public:
    // One user's program: the device and the services a call needs.
    struct User {
        std::unique_ptr<DesktopSipDevice> device;
        std::unique_ptr<MessengerDirectory> directory;
        std::unique_ptr<NotificationService> notifications;
        std::unique_ptr<CallService> calls;
    };

    static constexpr int kCallTimeoutSeconds = 60;

    // Starts the daemon, the registrar and the users' devices and makes their services; false
    // when anything failed, the test failed with what it was. The bridges are accounts at the
    // registrar without a device, listed in the users' phone books as conference bridges.
    bool start(const std::vector<sipregistrar::SipUser>& users,
               const std::vector<sipregistrar::SipUser>& bridges = {});
    const sipregistrar::SipRegistrar& registrar() const { return *registrar_; }
    // The engines, then everything else: an answer still on its way may reach the services until then.
    void stop();

    User& operator[](std::size_t index) { return users_[index]; }
    // The id of the user of that name, as the first user's engine knows it.
    QString id(const std::string& user) const;
    NotificationDaemonMock& daemon() { return daemon_; }

private:
    NotificationDaemonMock daemon_;
    std::unique_ptr<sipregistrar::SipRegistrar> registrar_;
    std::vector<User> users_;
};
