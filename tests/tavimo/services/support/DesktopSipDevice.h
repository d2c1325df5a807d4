#pragma once

// One user's device as the desktop program runs it: an account offered by a stand-in of its
// own for the registrar's domain, enrolled by an engine over the device's folders, then the
// desktop's messenger over the same folders with the real SIP transport, registering at the
// local registrar. The servers run as long as the object lives.

#include "EngineFixture.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QList>
#include <QObject>
#include <QtTest>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DesktopSipDevice {
public:
    static constexpr int kEnrolmentDone = 10;
    // The phone book's contact types of a person and of a conference bridge.
    static constexpr int kPerson = 1;
    static constexpr int kConference = 2;

    // The phone book lists the named users (each "Name Tester") and, as conference bridges, the
    // named bridges.
    DesktopSipDevice(const sipregistrar::SipRegistrar& registrar, const std::string& user,
                     const std::string& password, std::vector<std::string> phoneBook = {"alice", "bob"},
                     std::vector<std::string> bridges = {})
        : registrar_(registrar), user_(user), phoneBook_(std::move(phoneBook)), bridges_(std::move(bridges)) {
        enrolmentServer_.start();
        services_.start();
        account_ = vantorel::test::StandInAccount::install(enrolmentServer_, services_,
                                                           {.domain = domain(),
                                                            .user = user,
                                                            .password = password,
                                                            .inviteId = "inv-" + user,
                                                            .certificateCommonName = user,
                                                            .people = people(),
                                                            // Each person's device takes calls.
                                                            .deviceCapabilities = {"MESSAGE", "VOIP"}});
    }
    ~DesktopSipDevice() {
        stop();
        messenger.reset();
        enrolmentServer_.stop();
        services_.stop();
    }
    DesktopSipDevice(const DesktopSipDevice&) = delete;
    DesktopSipDevice& operator=(const DesktopSipDevice&) = delete;

    // Enrols the device with an engine of the tests, then starts the desktop's messenger over
    // its folders; true when the enrolment ended done.
    bool enrolAndStart() {
        if (!enrol(folders_.storage.path(), folders_.temp.path(), folders_.keyStore())) {
            return false;
        }
        MessengerPaths paths;
        paths.storageDir = folders_.storage.path();
        paths.tempDir = folders_.temp.path();
        paths.caFile = orgserver::TestPki::instance().file("ca.pem");
        messenger = std::make_unique<DesktopMessenger>(
            paths, MessengerComponents{transport(folders_.storage.path()), folders_.keyStore()});
        QObject::connect(messenger.get(), &DesktopMessenger::RegistrationEvent, messenger.get(),
                         [this](const vantorel::RegistrationEventPtr& event) {
                             online_ = online_ || event->getState() == vantorel::RegistrationStatusOnline;
                         });
        messenger->start();
        return true;
    }
    // Enrols the account with an engine of the tests over the given folders and key store, with
    // the SIP transport; true when the enrolment ended done. The desktop's messenger over them
    // registers with `transport`.
    bool enrol(const std::string& storage, const std::string& temp,
               const std::shared_ptr<vantorel::LocalKeyHandler>& keys) const {
        auto transport = std::make_shared<vantorel::test::NamedRegistrarTransport>(storage, registrar_);
        transport->setLinphoneDbPath(storage + "/linphone.db");
        transport->setLimeDbPath(storage + "/lime.db");
        vantorel::test::TestMessenger enrolling({storage, temp, orgserver::TestPki::instance().file("ca.pem"),
                                                 transport, keys, vantorel::CoreTypeLegacy, ""});
        enrolling.start();
        const std::vector<int> states = vantorel::test::enrolEngine(
            enrolling,
            enrolmentServer_.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=inv-" + user_);
        enrolling.stop();
        return !states.empty() && states.back() == kEnrolmentDone;
    }
    // The SIP transport of a desktop messenger over the storage folder.
    std::shared_ptr<vantorel::test::NamedRegistrarTransport> transport(const std::string& storage) const {
        return std::make_shared<vantorel::test::NamedRegistrarTransport>(storage, registrar_);
    }
    // Whether the program was told that the device is registered.
    bool isOnline() const { return online_; }
    void stop() {
        if (messenger && !stopped_) {
            stopped_ = true;
            messenger->stopWhileDelivering();
        }
    }
    // The user's id as the phone book lists it.
    std::string userId(const std::string& user) const { return user + "@" + domain(); }

    std::unique_ptr<DesktopMessenger> messenger;

private:
    // The registrar's domain is "vrmq." followed by the account's domain.
    std::string domain() const { return registrar_.domain().substr(std::string("vrmq.").size()); }
    std::vector<dataimages::Person> people() const {
        std::vector<dataimages::Person> listed;
        const auto list = [&](const std::vector<std::string>& names, int contactType) {
            for (const std::string& user : names) {
                std::string first = user;
                first[0] = static_cast<char>(std::toupper(first[0]));
                listed.push_back({.id = userId(user),
                                  .firstName = first,
                                  .lastName = "Tester",
                                  .sipUri = registrar_.sipId(user),
                                  .serverUserId = user,
                                  .contactType = contactType});
            }
        };
        list(phoneBook_, kPerson);
        list(bridges_, kConference);
        return listed;
    }

    const sipregistrar::SipRegistrar& registrar_;
    std::string user_;
    std::vector<std::string> phoneBook_;
    std::vector<std::string> bridges_;
    vantorel::test::DeviceFolders folders_;
    orgserver::OrgServer enrolmentServer_{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    orgserver::OrgServer services_{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    vantorel::test::StandInAccount account_;
    bool online_ = false;
    bool stopped_ = false;
};
