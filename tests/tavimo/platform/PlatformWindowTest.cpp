/*
 * Runs a real PlatformWindow against a mocked logind and judges it from outside, by its signals
 * and by the number of inhibitors logind lists. In the suspend tests a PrepareForSleep signal
 * makes the window emit willSuspend, and its inhibitor stays listed until onEnteredDeepSleep is
 * called or the bound runs out. One mock serves the whole class, while init and cleanup give each
 * test its own window and wait for the count to reach 1 and then 0. The remaining tests cover
 * session locking, closing, visibility, the icon and the screenshot flag.
 */
#include "tavimo/platform/PlatformWindow.h"

#include "support/DBusMock.h"
#include "support/TestRegistry.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

namespace {

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
constexpr int kGenerousMs = 10000;
// Taken from the window itself, so the tests follow a changed bound. It is an upper limit where a
// report should end the wait and a lower limit where no report comes.
const int kBoundMs = int(PlatformWindow::kDeepSleepBound.count());

} // namespace

class PlatformWindowTest : public QObject {
    Q_OBJECT
public:
    PlatformWindowTest()
        : logind_(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"), kManagerPath,
                  DBusMock::Kind::System) {}

private slots:
    void initTestCase() {
        QVERIFY(settingsFolder_.isValid());
        // QSettings reads this path when an object is constructed, so it has to be set before the
        // first window or settings object exists. The tests then write to the temporary folder and
        // leave the user's own settings alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
        QVERIFY(logind_.start());
        // The session logind gives the program for "auto".
        const QDBusMessage added = logind_.call(
            kManagerPath, kMockInterface, QStringLiteral("AddSession"),
            {QStringLiteral("auto"), QStringLiteral("seat0"), 1000u, QStringLiteral("tester"), true});
        // A failed D-Bus call comes back as an error message, not as an exception. Without this
        // check a missing session would show only later, as a timeout in the lock test.
        QVERIFY2(added.type() == QDBusMessage::ReplyMessage, qPrintable(added.errorMessage()));
    }

    void init() {
        window_ = std::make_unique<PlatformWindow>();
        // With exactly one inhibitor at the start, a later drop to 0 means that this window let go
        // of its own.
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 1, kGenerousMs); // the delay is held from the start
    }

    void cleanup() {
        window_.reset();
        // The old window's inhibitor must be gone before the next init, which would otherwise
        // count it as the new window's.
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 0, kGenerousMs);
        // Removes the KeepRunningOnClose value a close row wrote, so that the "never written" row
        // and later tests start without it.
        QSettings().clear();
    }

    void suspendPutsTheSdkToSleepAndLetsTheMachineGoOnceItSleeps() {
        QSignalSpy suspending(window_.get(), &QuickWindow::willSuspend);
        QSignalSpy waking(window_.get(), &QuickWindow::wakeup);
        prepareForSleep(true);
        QTRY_COMPARE_WITH_TIMEOUT(suspending.size(), 1, kGenerousMs);
        // A polled comparison would pass on its first reading of 1. The fixed pause gives a
        // release that comes too early the time to show.
        QTest::qWait(200);
        QCOMPARE(inhibitors(), 1); // still waiting for the SDK

        QElapsedTimer waited;
        waited.start();
        // The report comes from another thread. The join blocks the GUI thread meanwhile, so
        // onEnteredDeepSleep has to return without needing that thread's event loop.
        std::thread output([this] { window_->onEnteredDeepSleep(); });
        output.join();
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 0, kGenerousMs);
        // A release within the bound shows that the report ended the wait and not the timeout.
        QVERIFY(waited.elapsed() < kBoundMs);

        // A second notice while asleep changes nothing.
        prepareForSleep(true);
        // A signal that should not come cannot be awaited, so the test gives it time and then
        // checks that the count is still 1.
        QTest::qWait(200);
        QCOMPARE(suspending.size(), 1);

        prepareForSleep(false);
        QTRY_COMPARE_WITH_TIMEOUT(waking.size(), 1, kGenerousMs);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 1, kGenerousMs); // ready for the next suspend
    }

    // The window has to remember a report that comes before the suspend notice. If it heeded only
    // reports made during the wait, the release would take the whole bound and the elapsed check
    // would fail.
    void aDeepSleepReportedBeforeTheWaitEndsItAtOnce() {
        // Reported while the suspend notice was on its way, as when the SDK was asleep already.
        window_->onEnteredDeepSleep();
        QSignalSpy suspending(window_.get(), &QuickWindow::willSuspend);
        QElapsedTimer waited;
        waited.start();
        prepareForSleep(true);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 0, kGenerousMs);
        QVERIFY(waited.elapsed() < kBoundMs);
        QCOMPARE(suspending.size(), 1); // the SDK is asked all the same
    }

    void withoutAReportTheMachineSleepsAfterTheBound() {
        QSignalSpy suspending(window_.get(), &QuickWindow::willSuspend);
        QElapsedTimer waited;
        // Started before the signal is sent, so the measured time includes the whole wait and can
        // be compared with the bound as a minimum.
        waited.start();
        prepareForSleep(true);
        QTRY_COMPARE_WITH_TIMEOUT(suspending.size(), 1, kGenerousMs);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 0, kBoundMs + kGenerousMs);
        QVERIFY(waited.elapsed() >= kBoundMs);
    }

    void theDatabaseOpenHandOverRunsWhileTheSuspendWaits() {
        // The SDK's output thread hands the open database to the GUI thread and waits for it,
        // and only then reports deep sleep: the suspend wait must leave the GUI thread free.
        QObject guiReceiver;
        bool handedOver = false;
        std::thread output;
        // The lambda captures locals by reference. With guiReceiver as its context the connection
        // ends together with them when the test returns.
        connect(window_.get(), &QuickWindow::willSuspend, &guiReceiver, [&] {
            output = std::thread([&] {
                // Blocks the output thread until the GUI thread's event loop has run the inner
                // lambda. If the suspend wait held the GUI thread, the report after it could not
                // come and the machine would be held for the full bound.
                QMetaObject::invokeMethod(
                    &guiReceiver, [&] { handedOver = true; }, Qt::BlockingQueuedConnection);
                window_->onEnteredDeepSleep();
            });
        });
        QElapsedTimer waited;
        waited.start();
        prepareForSleep(true);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), 0, kGenerousMs);
        output.join();
        QVERIFY(handedOver);
        QVERIFY(waited.elapsed() < kBoundMs);
    }

    void lockAndUnlockOfTheSessionAreAnnounced() {
        QSignalSpy locks(window_.get(), &QuickWindow::lockScreenChanged);
        // Locked again until the window, which looks its session up first, hears it.
        QTRY_VERIFY_WITH_TIMEOUT((sessionCall(QStringLiteral("Lock")), !locks.isEmpty()), kGenerousMs);
        // The wait above sends Lock each time its condition is read, so several announcements may
        // have come, and each of them must say locked.
        for (const QList<QVariant>& lock : std::as_const(locks)) {
            QCOMPARE(lock.at(0).toBool(), true);
        }
        locks.clear();
        sessionCall(QStringLiteral("Unlock"));
        // Signals keep their order: locks still on their way come before the unlock.
        QTRY_VERIFY_WITH_TIMEOUT(!locks.isEmpty() && !locks.last().at(0).toBool(), kGenerousMs);
        // Lock may have been sent many times but Unlock once, so exactly one entry may carry
        // false, whatever late locks stand before it.
        QCOMPARE(std::count_if(locks.cbegin(), locks.cend(),
                               [](const QList<QVariant>& lock) { return !lock.at(0).toBool(); }),
                 1);
    }

    void closeHidesOrClosesPerTheSettingAndTheTray_data() {
        QTest::addColumn<QVariant>("keepRunning"); // invalid: never written
        QTest::addColumn<bool>("hideAllowed");
        QTest::addColumn<bool>("hides");
        QTest::newRow("never written") << QVariant() << true << true;
        QTest::newRow("keep running") << QVariant(true) << true << true;
        QTest::newRow("quit on close") << QVariant(false) << true << false;
        // The setting alone would hide the window here, as in the "keep running" row. With hiding
        // not allowed it must close, so the permission outranks the setting.
        QTest::newRow("no tray") << QVariant(true) << false << false;
    }
    void closeHidesOrClosesPerTheSettingAndTheTray() {
        QFETCH(QVariant, keepRunning);
        QFETCH(bool, hideAllowed);
        QFETCH(bool, hides);
        if (keepRunning.isValid()) {
            QSettings().setValue(QStringLiteral("KeepRunningOnClose"), keepRunning);
        }
        window_->setHideOnCloseAllowed(hideAllowed);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QCloseEvent close;
        // sendEvent delivers at once, so the answer can be read from the local event afterwards:
        // ignored when the window hides, accepted when it really closes.
        QCoreApplication::sendEvent(window_.get(), &close);
        QCOMPARE(close.isAccepted(), !hides);
        if (hides) {
            QVERIFY(!window_->isVisible());
        }
    }

    // Being minimized must not count as the visibility to return to, or bringToFront would leave
    // the window minimized. Each change is awaited because the window system applies it in its own
    // time.
    void bringToFrontReturnsToTheLastShownVisibility() {
        window_->showMaximized();
        QTRY_COMPARE_WITH_TIMEOUT(window_->visibility(), QWindow::Maximized, kGenerousMs);
        window_->showMinimized();
        QTRY_COMPARE_WITH_TIMEOUT(window_->visibility(), QWindow::Minimized, kGenerousMs);
        window_->bringToFront();
        QTRY_COMPARE_WITH_TIMEOUT(window_->visibility(), QWindow::Maximized, kGenerousMs);
    }

    void theIconChangesOnlyForANewPath() {
        QSignalSpy changed(window_.get(), &QuickWindow::windowIconChanged);
        window_->setWindowIconPath(QStringLiteral(":/icon.png"));
        window_->setWindowIconPath(QStringLiteral(":/icon.png"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(window_->windowIconPath(), QStringLiteral(":/icon.png"));
    }

    void blockingScreenshotsIsKeptButHasNoEffect() {
        // Has to be set up before the call that logs. It also makes the test fail if no such debug
        // message comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("capture.*no effect"));
        window_->setBlockScreenshots(true);
        window_->setBlockScreenshots(true); // the same value: nothing more
        QVERIFY(window_->blockScreenshots());
    }

private:
    // Counts every inhibitor the mock lists, whoever holds it, so the checks work only while a
    // single window is alive.
    int inhibitors() const {
        const QDBusMessage reply = logind_.call(kManagerPath, kManager, QStringLiteral("ListInhibitors"));
        return int(DBusMock::plain(reply.arguments().value(0)).toList().size());
    }

    // logind sends true before the machine sleeps and false after it has resumed.
    void prepareForSleep(bool start) const {
        logind_.emitSignal(kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {start});
    }

    void sessionCall(const QString& method) const {
        logind_.call(kSessionPath, QStringLiteral("org.freedesktop.login1.Session"), method);
    }

    QTemporaryDir settingsFolder_;
    DBusMock logind_;
    std::unique_ptr<PlatformWindow> window_;
};

TAVIMO_TEST_CLASS(PlatformWindowTest);

#include "PlatformWindowTest.moc"
