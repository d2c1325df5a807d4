// A device migration driven from the two pages over the desktop's own code: the old and the
// new device of one user, enrolled at one stand-in organisation server that offers the
// migration endpoints (the SDK's own two-device fixture). Each device then runs the desktop's
// messenger over its folders. The new device runs under the program's controller, which
// offers the migration once the database opens; the old device has the export's provisioning
// service made as the controller makes it for "Export" (a stand-in holds the old device's
// page, as one controller runs per process: its data folder is the process's). On the new
// device "Import" starts the engine's import and the page shows the session id; the user
// types it into the old device's page, whose "Export" starts that engine's export; the rooms
// and messages of the old device then open on the new one, and the provisioning services of
// both devices end Done. The engines run on the fake SIP transport, as in the fixture; the
// test answers their registrations as the registrar would.

#include "../../messenger/MigrationTwoDevices.h"
#include "Await.h"
#include "EnrolledDataFolder.h"
#include "MigrationManager.h"
#include "PageScene.h"
#include "support/TestRegistry.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/services/ProvisioningService.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace {

// The SDK's fixture, used as a plain object outside a GoogleTest run.
class TwoDevices final : public vantorel::test::MigrationTwoDevices {
public:
    void TestBody() override {}

    using MigrationTwoDevices::expectOldContentOn;
    using MigrationTwoDevices::exportDone;
    using MigrationTwoDevices::fillOldDevice;
    using MigrationTwoDevices::gateDownloads;
    using MigrationTwoDevices::importDone;
    using MigrationTwoDevices::migration;
    using MigrationTwoDevices::newDevice;
    using MigrationTwoDevices::oldDevice;
    using MigrationTwoDevices::openGates;
    using MigrationTwoDevices::rooms;
    using MigrationTwoDevices::SetUp;
    using MigrationTwoDevices::TearDown;
};

// Whether a GoogleTest check of the fixture failed (outside a test, failures count here).
bool fixtureFailed() {
    return ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
}

// Plays the registrar for an engine on the fake SIP transport, which registers nowhere, as
// the SIP stack would report it: the registration comes online when the engine asks to
// connect while its SIP stack runs, or resumes the stack; it goes offline when the engine
// pauses the stack.
class RegistrarAnswers : public QObject {
public:
    explicit RegistrarAnswers(std::shared_ptr<vantorel::test::FakeTransport> transport)
        : transport_(std::move(transport)) {
        connect(&timer_, &QTimer::timeout, this, &RegistrarAnswers::answer);
        timer_.start(10);
    }

private:
    void answer() {
        const std::vector<std::string> calls = transport_->calls();
        for (; answered_ < calls.size(); ++answered_) {
            const std::string& call = calls[answered_];
            if (call.starts_with("pauseLinphone(")) {
                paused_ = true;
                transport_->fireRegistrationFailed();
            } else if (call.starts_with("resumeLinphone(") || (call.starts_with("connect(") && !paused_)) {
                paused_ = false;
                transport_->fireRegistrationOk();
            }
        }
    }

    std::shared_ptr<vantorel::test::FakeTransport> transport_;
    QTimer timer_;
    std::size_t answered_ = 0;
    bool paused_ = false;
};

// A migration runs two engines through many exchanges: the bound is generous.
constexpr int kMigrationSeconds = 120;
constexpr QSize kWindow(1000, 700);

} // namespace

class MigrationPagesEngineTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        devices = std::make_unique<TwoDevices>();
        devices->SetUp();
        QVERIFY(!fixtureFailed());
        devices->fillOldDevice();
        QVERIFY(!fixtureFailed());
        // The fixture's engines give the folders over to the desktop's.
        devices->oldDevice.stop();
        devices->newDevice.stop();
        startNewDevice();
        if (QTest::currentTestFailed()) {
            return;
        }
        startOldDevice();
        TAVIMO_AWAIT(devices->oldDevice.engine().isDatabaseOpen(), kMigrationSeconds,
                     "the old device's open database");
    }
    void cleanup() {
        newRegistrar.reset();
        oldRegistrar.reset();
        devices->newDevice.runBy(nullptr);
        devices->oldDevice.runBy(nullptr);
        oldManager.reset();
        if (oldMessenger) {
            oldMessenger->stopWhileDelivering();
            oldMessenger.reset();
        }
        newManager.reset();
        devices->TearDown();
        devices.reset();
    }

    void theAccountMovesWhenTheCodeOfTheNewDeviceIsEnteredOnTheOldOne() {
        // The controller offers the migration: the engine waits for the user's choice.
        TAVIMO_AWAIT(newManager->provisioningService() != nullptr, kMigrationSeconds,
                     "the new device's provisioning service");
        const QPointer<ProvisioningService> importing = newManager->provisioningService();
        QCOMPARE(importing->state(), ProvisioningService::MigrationAvailable);
        TAVIMO_AWAIT_COMPARE(newManager->appState(), AppState::CAN_MIGRATE_TO_DEVICE, kMigrationSeconds,
                             "the new device's offer to migrate");
        QList<int> importStates;
        connect(importing, &ProvisioningService::provisioningStateChanged, this,
                [&importStates](ProvisioningService::State state) { importStates << state; });
        // The attachments are fetched once all are uploaded (no retry waits for them).
        devices->gateDownloads({"attachment-download"});

        PageScene newPage;
        QVERIFY(newPage.show(*newManager, QStringLiteral("MigrateToPage"), kWindow));
        newPage.click(newPage.item("importButton"));
        TAVIMO_AWAIT(newPage.item("migrationSessionId")->isVisible(), 60,
                     "the migration session's id on the new device's page");
        const QString code = newPage.item("sessionIdText")->property("text").toString();
        QCOMPARE(code, QString::fromStdString(devices->migration->sessionId()));
        QCOMPARE(importing->sessionId(), QVariant(code));
        QVERIFY(!newPage.item("migrationQuestion")->isVisible());

        PageScene oldPage;
        QVERIFY(oldPage.show(*oldManager, QStringLiteral("MigrateFromPage"), kWindow));
        // The old device waits for the new device's certificate before it can take part.
        QVERIFY(eventuallyOpening([this] { return !devices->migration->certificate().empty(); }));
        oldPage.type(code);
        QVERIFY(oldPage.item("exportButton")->isEnabled());
        oldPage.click(oldPage.item("exportButton"));
        QCOMPARE(oldManager->exports, QStringList{code});
        QVERIFY(exporting);
        QCOMPARE(exporting->state(), ProvisioningService::MigrationExport);
        QList<int> exportStates;
        connect(exporting, &ProvisioningService::provisioningStateChanged, this,
                [&exportStates](ProvisioningService::State state) { exportStates << state; });

        QVERIFY2(eventuallyOpening([this] { return devices->importDone() && devices->exportDone(); }),
                 "the migration did not finish");
        // The new device registers once the import's main part is in, and is done once its
        // attachments are: the controller drops the service and shows the main page.
        TAVIMO_AWAIT_COMPARE(importStates,
                             (QList<int>{ProvisioningService::Usable, ProvisioningService::Done}),
                             kMigrationSeconds, "the import to become usable, then done");
        QVERIFY(newManager->provisioningService() == nullptr);
        QCOMPARE(newManager->appState(), AppState::READY);
        // The old device waits out its registration again, then its uploads.
        TAVIMO_AWAIT(!exportStates.isEmpty() && exportStates.last() == ProvisioningService::Done,
                     kMigrationSeconds, "the export to be done");
        QCOMPARE(exportStates.first(), int(ProvisioningService::MigrationExportDelay));

        devices->expectOldContentOn(devices->newDevice);
        QVERIFY(!fixtureFailed());
        QVERIFY(!devices->rooms.empty());
    }

private:
    // The new device under the program's controller, its data folder laid out as the program
    // lays it, over the device's folders.
    void startNewDevice() {
        QVERIFY(root.isValid());
        const QString data = isolatedDataFolder(root, QStringLiteral("MigrationPagesEngineTest"));
        const vantorel::test::DeviceFolders& folders = devices->newDevice.folders;
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QFile::link(QString::fromStdString(folders.storage.path()), data + QStringLiteral("/str")));
        QVERIFY(QFile::link(QString::fromStdString(folders.temp.path()), data + QStringLiteral("/tmp")));
        DataFolders::setAppDataPathOverride(data);
        const auto transport = std::make_shared<vantorel::test::FakeTransport>();
        newRegistrar = std::make_unique<RegistrarAnswers>(transport);
        newManager = std::make_unique<VantorelManager>(EnrolledDataFolder::caFile(), std::nullopt, nullptr,
                                                       MessengerComponents{transport, folders.keyStore()});
        devices->newDevice.runBy(newManager->messenger());
    }

    // The old device's messenger over its folders, started as the controller starts it; its
    // page's "Export" makes the export's service as the controller does.
    void startOldDevice() {
        const vantorel::test::DeviceFolders& folders = devices->oldDevice.folders;
        const auto transport = std::make_shared<vantorel::test::FakeTransport>();
        oldRegistrar = std::make_unique<RegistrarAnswers>(transport);
        MessengerPaths paths;
        paths.storageDir = folders.storage.path();
        paths.tempDir = folders.temp.path();
        paths.caFile = EnrolledDataFolder::caFile().toStdString();
        oldMessenger = std::make_unique<DesktopMessenger>(paths, MessengerComponents{transport, folders.keyStore()});
        devices->oldDevice.runBy(oldMessenger.get());
        oldManager = std::make_unique<MigrationManager>();
        oldManager->onExport = [this](const QString& code) {
            exporting = new ProvisioningService(oldMessenger.get(), code, oldManager.get());
        };
        oldMessenger->setSecureStorageEncryption(true);
        oldMessenger->start();
    }

    // Waits as the fixture does, letting the gated downloads go as their uploads arrive, with
    // the GUI thread's events running: the desktop's services and the registrar's answers
    // work there.
    template <class Predicate> bool eventuallyOpening(Predicate predicate) {
        return QTest::qWaitFor(
            [&] {
                devices->openGates();
                return predicate();
            },
            kMigrationSeconds * 1000);
    }

    std::unique_ptr<TwoDevices> devices;
    QTemporaryDir root;
    std::unique_ptr<RegistrarAnswers> newRegistrar;
    std::unique_ptr<VantorelManager> newManager;
    std::unique_ptr<RegistrarAnswers> oldRegistrar;
    std::unique_ptr<DesktopMessenger> oldMessenger;
    std::unique_ptr<MigrationManager> oldManager;
    QPointer<ProvisioningService> exporting;
};

TAVIMO_TEST_CLASS(MigrationPagesEngineTest);

#include "MigrationPagesEngineTest.moc"
