#include "Await.h"
#include "EnrolledDataFolder.h"
#include "support/DBusMock.h"
#include "support/TestRegistry.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/platform/LogindWatcher.h"
#include "tavimo/platform/PlatformWindow.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

constexpr int kEngineTimeoutSeconds = 60;
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

// The window and the controller wired as the QML main window wires them, over a real engine
// and a fake logind on a private system bus.
class PlatformWindowEngineTest : public QObject {
    Q_OBJECT
public:
    PlatformWindowEngineTest()
        : logind_(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"), kManagerPath,
                  DBusMock::Kind::System) {}

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        data_ = isolatedDataFolder(root_, QStringLiteral("PlatformWindowEngineTest"));
        DataFolders::setAppDataPathOverride(data_);
        device_ = std::make_unique<EnrolledDataFolder>();
        QVERIFY(device_->enrol(data_));
        QVERIFY(logind_.start());
    }
    void cleanupTestCase() { device_.reset(); }

    void aSuspendDuringTheDatabaseOpenHandOverWaitsForTheSdksDeepSleepAndResumeWakesIt() {
        PlatformWindow window;
        TAVIMO_AWAIT_COMPARE(inhibitors(), 1, kEngineTimeoutSeconds, "the platform window's sleep inhibitor");
        VantorelManager manager(EnrolledDataFolder::caFile(), std::nullopt, nullptr,
                                EnrolledDataFolder::components(data_));
        QSignalSpy opened(&manager, &VantorelManager::DatabaseOpen);
        DesktopMessenger* messenger = manager.messenger();
        int sleeps = 0;
        QObject context;
        connect(messenger, &DesktopMessenger::enteredDeepSleep, &context, [&] { ++sleeps; });
        connect(&window, &QuickWindow::willSuspend, &manager, &VantorelManager::backgroundMode);
        connect(&window, &QuickWindow::wakeup, &manager, &VantorelManager::foregroundMode);
        connect(messenger, &DesktopMessenger::enteredDeepSleep, &window, &PlatformWindow::onEnteredDeepSleep,
                Qt::DirectConnection);
        // The database opened inside the start; its notice waits for this thread.
        QVERIFY(messenger->isDatabaseOpen());
        QCOMPARE(opened.count(), 0);

        QElapsedTimer waited;
        waited.start();
        emit window.findChild<LogindWatcher*>()->prepareForSleep(true);
        QVERIFY(waited.elapsed() < 1000); // the GUI thread goes on
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No deep sleep within")));
        TAVIMO_AWAIT_COMPARE(inhibitors(), 0, kEngineTimeoutSeconds,
                             "the sleep inhibitor's release before the suspend");
        QVERIFY(waited.elapsed() < PlatformWindow::kDeepSleepBound.count());
        QCOMPARE(opened.count(), 1);
        // At least once: the services the database's opening made may wake it and let it sleep again.
        TAVIMO_AWAIT(sleeps >= 1, kEngineTimeoutSeconds, "the engine's deep sleep");

        logind_.emitSignal(kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {false});
        TAVIMO_AWAIT_COMPARE(inhibitors(), 1, kEngineTimeoutSeconds,
                             "a new sleep inhibitor after the resume");
        // The next use opens the databases again.
        // Seen open once is enough: the wait's condition is read more than once, and a deep sleep
        // already on its way may close the databases again.
        bool reopened = false;
        TAVIMO_AWAIT(reopened ||
                         (reopened = (messenger->getNofUnreadMessages(), messenger->getDatabaseState() == 1)),
                     kEngineTimeoutSeconds, "the engine's databases open again after the resume");
    }

private:
    int inhibitors() const {
        const QDBusMessage reply = logind_.call(kManagerPath, kManager, QStringLiteral("ListInhibitors"));
        return int(DBusMock::plain(reply.arguments().value(0)).toList().size());
    }

    QTemporaryDir root_;
    QString data_;
    std::unique_ptr<EnrolledDataFolder> device_;
    DBusMock logind_;
};

TAVIMO_TEST_CLASS(PlatformWindowEngineTest);

#include "PlatformWindowEngineTest.moc"
