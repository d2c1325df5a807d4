// A device migration driven from the two pages: the old and the new device of one user,
// enrolled at one stand-in organisation server that offers the migration endpoints (the
// SDK's own two-device fixture). On the new device "Import" starts the engine's import and
// the page shows the session id; the user types it into the old device's page, whose
// "Export" starts that engine's export; the rooms and messages of the old device then open
// on the new one. The provisioning service is a stand-in here that hands the pages' requests
// to the engines.

#include "../../messenger/MigrationTwoDevices.h"
#include "MigrationManager.h"
#include "PageScene.h"
#include "support/TestRegistry.h"

#include <QPointer>
#include <QQuickItem>
#include <QtTest>
#include <memory>
#include <string>

namespace {

// The SDK's fixture, used as a plain object outside a GoogleTest run.
class TwoDevices final : public vantorel::test::MigrationTwoDevices {
public:
    void TestBody() override {}

    using MigrationTwoDevices::expectOldContentOn;
    using MigrationTwoDevices::exportDone;
    using MigrationTwoDevices::exportUpdates;
    using MigrationTwoDevices::fillOldDevice;
    using MigrationTwoDevices::gateDownloads;
    using MigrationTwoDevices::importDone;
    using MigrationTwoDevices::importUpdates;
    using MigrationTwoDevices::migration;
    using MigrationTwoDevices::newDevice;
    using MigrationTwoDevices::oldDevice;
    using MigrationTwoDevices::rooms;
    using MigrationTwoDevices::SetUp;
    using MigrationTwoDevices::TearDown;

    template <class Predicate> bool eventuallyOpening(Predicate predicate) {
        return MigrationTwoDevices::eventuallyOpening(predicate);
    }
};

// Whether a GoogleTest check of the fixture failed (outside a test, failures count here).
bool fixtureFailed() {
    return ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
}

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
    }
    void cleanup() {
        devices->TearDown();
        devices.reset();
    }

    void theAccountMovesWhenTheCodeOfTheNewDeviceIsEnteredOnTheOldOne() {
        // The new device: its engine's import, its Started answer giving the session id.
        MigrationManager newManager;
        QPointer<ProvisioningStandIn> importing(&newManager.service);
        newManager.service.onStart = [this, importing] {
            devices->newDevice.engine().startMigrationImport(
                [importing, updates = devices->importUpdates.callback()](vantorel::EventPtr event) {
                    updates(event);
                    const auto update = std::dynamic_pointer_cast<vantorel::MigrationImportResp>(event);
                    if (update && update->getState() == vantorel::MigrationImportStateStarted) {
                        const QString id = QString::fromStdString(update->getSessionId());
                        QMetaObject::invokeMethod(
                            importing, [importing, id] { importing->setSessionId(id); }, Qt::QueuedConnection);
                    }
                });
        };
        // The old device: the export with the code typed into its page.
        MigrationManager oldManager;
        oldManager.onExport = [this](const QString& code) {
            devices->oldDevice.engine().startMigrationExport(code.toStdString(), devices->exportUpdates.callback());
        };
        // The attachments are fetched once all are uploaded (no retry waits for them).
        devices->gateDownloads({"attachment-download"});

        PageScene newPage;
        QVERIFY(newPage.show(newManager, QStringLiteral("MigrateToPage"), kWindow));
        newPage.click(newPage.item("importButton"));
        QTRY_VERIFY_WITH_TIMEOUT(newPage.item("migrationSessionId")->isVisible(), 60'000);
        const QString code = newPage.item("sessionIdText")->property("text").toString();
        QCOMPARE(code, QString::fromStdString(devices->migration->sessionId()));
        QVERIFY(!newPage.item("migrationQuestion")->isVisible());

        PageScene oldPage;
        QVERIFY(oldPage.show(oldManager, QStringLiteral("MigrateFromPage"), kWindow));
        // The old device waits for the new device's certificate before it can take part.
        QVERIFY(devices->eventuallyOpening([this] { return !devices->migration->certificate().empty(); }));
        oldPage.type(code);
        QVERIFY(oldPage.item("exportButton")->isEnabled());
        oldPage.click(oldPage.item("exportButton"));
        QCOMPARE(oldManager.exports, QStringList{code});

        QVERIFY2(devices->eventuallyOpening([this] { return devices->importDone() && devices->exportDone(); }),
                 "the migration did not finish");
        devices->expectOldContentOn(devices->newDevice);
        QVERIFY(!fixtureFailed());
        QVERIFY(!devices->rooms.empty());
    }

private:
    std::unique_ptr<TwoDevices> devices;
};

TAVIMO_TEST_CLASS(MigrationPagesEngineTest);

#include "MigrationPagesEngineTest.moc"
