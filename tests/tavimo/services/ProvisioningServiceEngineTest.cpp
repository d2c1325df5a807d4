/*
 * Follows the provisioning service through its states for enrolments that fail or succeed, the
 * offer to migrate, the export to another device, attachment progress and cancelling. init()
 * builds a new data folder, two local servers and a started messenger for each test, and the test
 * creates the service on that messenger. A spy on provisioningStateChanged is set up before the
 * step under test, so that the whole sequence of states can be compared and not just the last one.
 * What the engine does over the network is awaited, while online reports and attachment updates
 * are emitted by the test on the messenger and take effect within the call.
 */
#include "Await.h"
#include "EnrolledDataFolder.h"
#include "MigrationEndpoints.h"
#include "QtLogLines.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/services/ProvisioningService.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The limit of a single wait, not of a whole test.
constexpr int kEngineTimeoutSeconds = 60;
// The account in init(), the address in provisioningData() and the search of the log must all use
// this same id; with another one in the address the enrolment would be unknown to the server.
constexpr const char* kInviteId = "inv-42";

// A device of the user that can hand its history over, as the migration server lists it.
constexpr const char* kOneOtherDevice =
    R"([{"deviceid": 17, "name": "Desk", "app": "Tavimo", "appVersion": "1.2", "manufacturer": "Acme",)"
    R"( "model": "T1", "os": "Debian 12", "last_registration": 1700000000, "registered": true,)"
    R"( "deactivated": false, "unexpired_cert": 2}])";

// The recorded states in the order they were signalled, as numbers so that lists can be compared.
// A repeated or additional state makes the lists differ.
QList<int> statesOf(const QSignalSpy& spy) {
    QList<int> states;
    for (const QList<QVariant>& arguments : spy) {
        states.append(arguments.first().toInt());
    }
    return states;
}

using S = ProvisioningService;

} // namespace

// The provisioning service over a real engine on a device without an account, enrolling at
// the stand-in organisation server (invitation, provisioning and migration services).
class ProvisioningServiceEngineTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        // A device without an account has no client certificate yet, so this server authenticates
        // only itself, while the other one uses mutual TLS.
        enrolmentServer_ = std::make_unique<orgserver::OrgServer>("127.0.0.1", orgserver::TestPki::instance().serverOnlyTls());
        services_ = std::make_unique<orgserver::OrgServer>("127.0.0.1", orgserver::TestPki::instance().mutualTls());
        enrolmentServer_->start();
        services_->start();
        migration_ = orgserver::MigrationEndpoints::install(*services_, "alice");
        account_ = vantorel::test::StandInAccount::install(
            *enrolmentServer_, *services_,
            {.inviteId = kInviteId, .moreEndpoints = orgserver::MigrationEndpoints::endpointRows(*services_)});

        const QString data = isolatedDataFolder(*root_, QStringLiteral("ProvisioningServiceEngineTest"));
        MessengerPaths paths;
        paths.storageDir = (data + QStringLiteral("/str")).toStdString();
        paths.tempDir = (data + QStringLiteral("/tmp")).toStdString();
        paths.caFile = EnrolledDataFolder::caFile().toStdString();
        // Both folders are created before the messenger is given their paths.
        QDir().mkpath(QString::fromStdString(paths.storageDir));
        QDir().mkpath(QString::fromStdString(paths.tempDir));
        messenger_ = std::make_unique<DesktopMessenger>(paths, EnrolledDataFolder::components(data));
        messenger_->start();
    }

    // The messenger stops first, while its servers can still answer, and the endpoints installed
    // on the servers are released once these have stopped. The data folder stays until the next
    // init() replaces it.
    void cleanup() {
        messenger_->stop();
        messenger_.reset();
        services_->stop();
        enrolmentServer_->stop();
        account_ = {};
        migration_.reset();
    }

    void aDeviceWithoutAccountStartsUnprovisionedAndABlankInvitationFailsAtOnce() {
        ProvisioningService service(messenger_.get(), nullptr);
        QCOMPARE(service.state(), S::Unprovisoned);
        QVERIFY(!service.sessionId().isValid());
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        service.provision(QStringLiteral("   "));
        // Compared without waiting: white space alone counts as no invitation, so the service goes
        // to Failed within the call and never shows the loading state.
        QCOMPARE(statesOf(states), QList<int>{S::Failed});
        // Failed again: the state rule keeps quiet.
        service.provision(QString());
        QCOMPARE(states.count(), 1);
    }

    // Address on the enrolment server of invitations that lead nowhere.
    void invitationsThatLeadNowhereFail_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("an address that serves no invitation") << QStringLiteral("/vrmq/nothing");
        // The path is one the server knows, and only the id after the "#" is wrong: inv-0 where
        // the account was installed with inv-42. The failure therefore comes later than in the row
        // above.
        QTest::newRow("an invitation id the organisation does not know (provisioning error)")
            << QString::fromLatin1(orgserver::EnrolmentEndpoints::kInvitationPath) + QStringLiteral("#inv-0");
    }

    void invitationsThatLeadNowhereFail() {
        QFETCH(QString, address);
        ProvisioningService service(messenger_.get(), nullptr);
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        service.provision(QString::fromStdString(enrolmentServer_->url("")) + address);
        // Checked before the event loop runs again, so the loading state must be set by
        // provision() itself.
        QCOMPARE(service.state(), S::Provisoning);
        TAVIMO_AWAIT_COMPARE(service.state(), S::Failed, kEngineTimeoutSeconds, "the failed enrolment");
        QCOMPARE(statesOf(states), (QList<int>{S::Provisoning, S::Failed}));
    }

    void provisioningDataThatIsNotJsonFails_data() {
        QTest::addColumn<QString>("data");
        // A bare address is refused as well, since doProvisioning() expects a JSON object that
        // contains the address, as provisioningData() builds it.
        QTest::newRow("plain text") << QStringLiteral("https://example.org/p");
        QTest::newRow("white space alone") << QStringLiteral("  ");
    }

    void provisioningDataThatIsNotJsonFails() {
        QFETCH(QString, data);
        ProvisioningService service(messenger_.get(), nullptr);
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        service.doProvisioning(data);
        // Text that cannot be parsed fails within the call, so the list holds no Provisoning
        // before Failed.
        QCOMPARE(statesOf(states), QList<int>{S::Failed});
    }

    // The invitation and the provisioning secret, and codes of a migration, stay out of the
    // log while the enrolment runs.
    void anEnrolmentWithoutOtherDevicesSkipsTheMigrationAndIsDoneOnceOnline() {
        // Set before the enrolment starts, since the answer decides whether it ends in Usable or
        // in MigrationAvailable.
        migration_->setDevices("[]");
        contactstest::QtLogLines log;
        ProvisioningService service(messenger_.get(), nullptr);
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        // The two spaces on either side have to be trimmed away, as they may come along when a
        // link is pasted.
        service.provision(QStringLiteral("  %1  ").arg(QString::fromStdString(account_.enrolment->activationLink())));
        TAVIMO_AWAIT_COMPARE(service.state(), S::Usable, kEngineTimeoutSeconds,
                             "the usable account after the enrolment");
        // The fake SIP transport registers nowhere: the online report is given by hand.
        emit messenger_->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(1));
        QCOMPARE(statesOf(states), (QList<int>{S::Provisoning, S::Usable, S::Done}));
        // Finding this line, with its two spaces before "false", also proves that the log is being
        // captured. Without that the count of 0 for the invitation id would mean nothing.
        QCOMPARE(log.count(QStringLiteral("Migration source found:  false")), 1);
        QCOMPARE(log.count(QString::fromLatin1(kInviteId)), 0);

        // Provisioning data of the enrolled account: nothing to do.
        ProvisioningService again(messenger_.get(), nullptr);
        // The messenger already has the account, so a new service starts as Usable and not as
        // Unprovisoned.
        QCOMPARE(again.state(), S::Usable);
        // The spy is made only after this call, so a state that the blank invitation brings about
        // is not part of the sequence compared below.
        again.provision(QString());
        QSignalSpy moreStates(&again, &ProvisioningService::provisioningStateChanged);
        again.doProvisioning(provisioningData());
        // The wait cannot end on the old value, because doProvisioning() leaves Usable for
        // Provisoning before it returns.
        TAVIMO_AWAIT_COMPARE(again.state(), S::Usable, kEngineTimeoutSeconds,
                             "the second service to find the account usable");
        QCOMPARE(statesOf(moreStates), (QList<int>{S::Provisoning, S::Usable}));
    }

    void anEnrolmentWithAnotherDeviceOffersTheMigration() {
        // The only difference from the enrolment above: one listed device is enough to stop at the
        // offer, and Usable is never signalled.
        migration_->setDevices(kOneOtherDevice);
        ProvisioningService service(messenger_.get(), nullptr);
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        service.doProvisioning(provisioningData());
        // The page shows the loading state while the device's key is made.
        QCOMPARE(service.state(), S::Provisoning);
        TAVIMO_AWAIT_COMPARE(service.state(), S::MigrationAvailable, kEngineTimeoutSeconds,
                             "the offer to migrate from another device");
        QCOMPARE(statesOf(states), (QList<int>{S::Provisoning, S::MigrationAvailable}));
    }

    // With nothing to send the export ends at the online report, without the wait; its
    // code never reaches the log.
    void anExportWithNothingToSendIsDoneAtTheOnlineReport() {
        contactstest::QtLogLines log;
        // The constructor that takes a code starts the service in the export state, and
        // sessionId() returns that code.
        ProvisioningService service(messenger_.get(), QStringLiteral("482913"), nullptr);
        QCOMPARE(service.state(), S::MigrationExport);
        QCOMPARE(service.sessionId(), QVariant(QStringLiteral("482913")));
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        // Of the values used here only 1 counts as online; 0 and 2 must leave the export as it is.
        emit messenger_->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(0));
        emit messenger_->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(2));
        // Gives a queued reaction the chance to run, so that the count of 0 is not merely too
        // early.
        QCoreApplication::processEvents();
        QCOMPARE(states.count(), 0);
        emit messenger_->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(1));
        // Both states arrive within the emit: the delay is entered first and, with nothing to
        // send, left at once for Done.
        QCOMPARE(statesOf(states), (QList<int>{S::MigrationExportDelay, S::Done}));
        QCOMPARE(log.count(QStringLiteral("482913")), 0);
    }

    // The online report of an export starts one wait of 10 seconds; a later report starts no
    // other, and a service that is gone before the wait ends hears nothing of it. (With
    // nothing to send the export is done meanwhile, so the wait's end finds it so.)
    void anOnlineReportWhileExportingStartsOneTenSecondWait() {
        contactstest::QtLogLines log;
        // Both services listen to the same messenger, so each of the two reports below reaches
        // both of them.
        auto exporting = std::make_unique<ProvisioningService>(messenger_.get(), QStringLiteral("111111"), nullptr);
        auto dropped = std::make_unique<ProvisioningService>(messenger_.get(), QStringLiteral("222222"), nullptr);
        QElapsedTimer clock;
        clock.start();
        emit messenger_->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(1));
        emit messenger_->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(1));
        // Destroyed while its own wait is running. If that wait still ended in the service, the
        // line counted below would be logged once more.
        dropped.reset();
        const QString ended = QStringLiteral("RegistrationDelayFinished with unexpected state Done sus!");
        // The limit of 30 seconds leaves ample room beyond the wait of 10 seconds.
        TAVIMO_AWAIT_COMPARE(log.count(ended), 1, 30, "the log line of the ended enrolment");
        // A coarse timer may end 5 % early.
        QVERIFY2(clock.elapsed() >= ProvisioningService::kExportDelayMilliseconds * 95 / 100,
                 qPrintable(QString::number(clock.elapsed())));
        // A wait started by the second report would end almost together with the first, so one
        // more second is enough to notice it.
        QTest::qWait(1'000);
        QCOMPARE(log.count(ended), 1);
    }

    void theAttachmentProgressIsKeptUntilItIsComplete() {
        ProvisioningService service(messenger_.get(), nullptr);
        QSignalSpy progressed(&service, &ProvisioningService::attachmentProgressed);
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        // Sends a progress of done out of total attachments in the way the engine reports it; the
        // final true is what downloading() returns afterwards.
        const auto update = [&](int done, int total) {
            emit messenger_->migrationAttachmentUpdate(std::make_shared<vantorel::MigrationAttachmentUpdate>(
                std::make_shared<vantorel::MigrationAttachmentProgress>("s", done, total, true)));
        };
        // With 1 of 3 transferred the numbers are kept for display and the state stays as it is.
        update(1, 3);
        QCOMPARE(progressed.count(), 1);
        QCOMPARE(service.attachmentsTransferred(), 1);
        QCOMPARE(service.totalAttachments(), 3);
        QVERIFY(service.downloading());
        QCOMPARE(states.count(), 0);

        // With 3 of 3 the service goes to Done and clears its progress, so a later migration does
        // not start with old numbers.
        update(3, 3);
        QCOMPARE(statesOf(states), QList<int>{S::Done});
        QCOMPARE(service.attachmentsTransferred(), 0);
        QCOMPARE(service.totalAttachments(), 0);
        QVERIFY(!service.downloading());
    }

    void cancellingEndsTheMigrationEvenWithNoneRunning() {
        ProvisioningService service(messenger_.get(), nullptr);
        QSignalSpy states(&service, &ProvisioningService::provisioningStateChanged);
        service.cancelMigration();
        // Done is signalled within the call, even though the service was still unprovisioned and
        // had no migration to stop.
        QCOMPARE(statesOf(states), QList<int>{S::Done});
    }

private:
    // A JSON object with the single key "url", whose address ends in "?invite=inv-42". It is
    // handed to doProvisioning() directly, which leaves out the step of opening an invitation
    // link.
    QString provisioningData() const {
        const std::string url =
            enrolmentServer_->url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=" + kInviteId;
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("url"), QString::fromStdString(url)}}).toJson());
    }

    // Members are destroyed in reverse order, so the messenger, declared last, goes before the
    // servers it talks to and the folder that holds its data.
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<orgserver::OrgServer> enrolmentServer_;
    std::unique_ptr<orgserver::OrgServer> services_;
    std::shared_ptr<orgserver::MigrationEndpoints> migration_;
    vantorel::test::StandInAccount account_;
    std::unique_ptr<DesktopMessenger> messenger_;
};

TAVIMO_TEST_CLASS(ProvisioningServiceEngineTest);

#include "ProvisioningServiceEngineTest.moc"
