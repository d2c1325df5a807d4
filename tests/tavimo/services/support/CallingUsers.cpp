/*
 * Builds and tears down a group of users who can call one another in a test. Starting goes from
 * the notification daemon to the registrar with its accounts, then to the devices, and a user's
 * services are made only once that user is registered. Stopping ends the engines before the
 * objects they report to are destroyed.
 */
#include "CallingUsers.h"

#include "Await.h"

#include <QTest>

bool CallingUsers::start(const std::vector<sipregistrar::SipUser>& users,
                         const std::vector<sipregistrar::SipUser>& bridges) {
    if (!daemon_.start()) {
        QTest::qFail("The notification daemon stand-in did not start", __FILE__, __LINE__);
        return false;
    }
    // With alice and bob as users and conf as a bridge, the registrar knows three accounts but
    // users_ gets two entries.
    std::vector<sipregistrar::SipUser> accounts = users;
    accounts.insert(accounts.end(), bridges.begin(), bridges.end());
    registrar_ = std::make_unique<sipregistrar::SipRegistrar>(
        accounts, sipregistrar::SipRegistrar::Options{.chatFocus = false, .namedDomain = true});
    // Everyone who calls is in everyone's phone book, and so are the bridges.
    std::vector<std::string> phoneBook;
    for (const auto& user : users) {
        phoneBook.push_back(user.name);
    }
    std::vector<std::string> bridgeNames;
    for (const auto& bridge : bridges) {
        bridgeNames.push_back(bridge.name);
    }
    for (const auto& user : users) {
        users_.emplace_back().device =
            std::make_unique<DesktopSipDevice>(*registrar_, user.name, user.password, phoneBook, bridgeNames);
    }
    // All devices start before the first wait below, so one user's registration does not hold back
    // the next user's start.
    for (User& user : users_) {
        if (!user.device->enrolAndStart()) {
            QTest::qFail("A user's device did not enrol and start", __FILE__, __LINE__);
            return false;
        }
    }
    for (User& user : users_) {
        // A registration that fails shows what the registrar said.
        if (!tavimotest::await([&user] { return user.device->isOnline(); }, kCallTimeoutSeconds,
                               "the registration of the user's device at the registrar",
                               [this] { return QString::fromStdString(registrar_->output()); }, __FILE__,
                               __LINE__)) {
            return false;
        }
        DesktopMessenger* messenger = user.device->messenger.get();
        // The call service takes plain pointers to the directory and the notifications, so both
        // are made first; User destroys its members in reverse, the call service before them.
        user.directory = std::make_unique<MessengerDirectory>(messenger, messenger->getOwnParticipant());
        user.notifications = std::make_unique<NotificationService>(nullptr, daemon_.connection());
        user.calls =
            std::make_unique<CallService>(messenger, user.notifications.get(), user.directory.get(), nullptr);
    }
    return true;
}

void CallingUsers::stop() {
    for (User& user : users_) {
        user.device->stop();
    }
    // The devices keep a reference to the registrar, so they go before it.
    users_.clear();
    registrar_.reset();
}

QString CallingUsers::id(const std::string& user) const {
    // Reads the first entry, so the group must be started. The name is not looked up: "bob" simply
    // gives "bob@" and the domain.
    return QString::fromStdString(users_.front().device->userId(user));
}
