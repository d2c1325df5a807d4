#pragma once

// A device folder as the desktop program lays it out ("<data>/str", "<data>/tmp"), with an
// account enrolled at the stand-in organisation server, whose servers run as long as the
// object lives. The database key stays on the device, so that the main database opens as
// soon as an engine over the folder starts. The desktop's messenger is built with the same
// components as the enrolling one: the fake SIP transport and a key store over files.

#include "EngineFixture.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

// Names the application for the test and keeps its settings of both scopes below the root
// folder; the application data folder to use, "data" below the root.
inline QString isolatedDataFolder(const QTemporaryDir& root, const QString& applicationName) {
    QCoreApplication::setOrganizationName(QStringLiteral("TavimoTest"));
    QCoreApplication::setApplicationName(applicationName);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       root.filePath(QStringLiteral("system")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("user")));
    return root.filePath(QStringLiteral("data"));
}

class EnrolledDataFolder {
public:
    static constexpr int kEnrolmentDone = 10;

    // When the phone book first lists the account's own user: from the enrolment on, or only
    // in a phone book served later (servePhonebook), as the first one of a fresh enrolment
    // comes after the program has made its services.
    enum class OwnUser { ListedAtEnrolment, ListedLater };

    explicit EnrolledDataFolder(OwnUser ownUser = OwnUser::ListedAtEnrolment) {
        enrolmentServer_.start();
        services_.start();
        std::vector<dataimages::Person> people;
        if (ownUser == OwnUser::ListedAtEnrolment) {
            people.push_back(ownPerson());
        }
        account_ = vantorel::test::StandInAccount::install(enrolmentServer_, services_,
                                                           {.keyOnServer = false, .people = people});
    }
    ~EnrolledDataFolder() {
        services_.stop();
        enrolmentServer_.stop();
    }
    EnrolledDataFolder(const EnrolledDataFolder&) = delete;
    EnrolledDataFolder& operator=(const EnrolledDataFolder&) = delete;

    // The organisation's services the enrolled device talks to (phone book, settings, logos).
    orgserver::OrgServer& services() { return services_; }
    // The account's data on the services' server (settings, phone book).
    orgserver::DataEndpoints& accountData() { return *account_.data; }

    // Serves a newer phone book, of the time given, that lists the account's own user or no one;
    // the engine takes it at its next check.
    void servePhonebook(qint64 secondsSinceEpoch, bool listingOwnUser) {
        dataimages::DataImageBuilder phonebook;
        phonebook.phonebook({2, 3}, "example.org", secondsSinceEpoch);
        if (listingOwnUser) {
            phonebook.person(ownPerson());
        }
        const std::vector<unsigned char> bytes = phonebook.bytes();
        accountData().serve(orgserver::DataEndpoints::Item::PhonebookTimestamp, std::to_string(secondsSinceEpoch));
        accountData().serve(orgserver::DataEndpoints::Item::Phonebook, std::string(bytes.begin(), bytes.end()));
    }

    static QString caFile() { return QString::fromStdString(orgserver::TestPki::instance().file("ca.pem")); }

    // What the desktop's messenger over the data folder is built with.
    static MessengerComponents components(const QString& dataFolder) {
        return {std::make_shared<vantorel::test::FakeTransport>(), keyStore(storageOf(dataFolder))};
    }

    // The key store over files in a storage folder, as the desktop's messenger and the enrolling
    // engine use it.
    static std::shared_ptr<vantorel::LocalKeyHandler> keyStore(const std::string& storage) {
        return std::make_shared<vantorel::LocalKeyHandler>(
            storage,
            std::make_shared<vantorel::SecureStorageHandlerLinux>(
                storage, std::make_shared<vantorel::KeyFileStore>(storage)),
            "");
    }

    // Enrols the account in the data folder; true when the enrolment ended done.
    bool enrol(const QString& dataFolder) const {
        const std::string storage = storageOf(dataFolder);
        const std::string temp = dataFolder.toStdString() + "/tmp";
        QDir().mkpath(QString::fromStdString(storage));
        QDir().mkpath(QString::fromStdString(temp));
        vantorel::test::TestMessenger messenger({storage, temp, caFile().toStdString(),
                                                 std::make_shared<vantorel::test::FakeTransport>(),
                                                 keyStore(storage), vantorel::CoreTypeLegacy, ""});
        messenger.start();
        const std::string url =
            enrolmentServer_.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=inv-42";
        const std::vector<int> states = vantorel::test::enrolEngine(messenger, url);
        messenger.stop();
        return !states.empty() && states.back() == kEnrolmentDone;
    }

private:
    // The account's own user, whose name is the account's display name.
    static dataimages::Person ownPerson() {
        return {.id = "alice@example.org",
                .firstName = "Alice",
                .lastName = "Tester",
                .sipUri = "sip:alice@vrmq.example.org",
                .serverUserId = "alice"};
    }

    static std::string storageOf(const QString& dataFolder) { return dataFolder.toStdString() + "/str"; }

    orgserver::OrgServer enrolmentServer_{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    orgserver::OrgServer services_{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    vantorel::test::StandInAccount account_;
};
