/*
 * Exercises the tray icon's menu, its clicks and its effect on the program's end without needing a
 * visible tray. Clicks are imitated by emitting the icon's own signal and menu choices by
 * triggering the actions. The tests about quitting run the real event loop and tell from its exit
 * code what ended it, so each sets a timer that ends the loop in case nothing else does.
 */
#include "tavimo/platform/NotificationTray.h"

#include "QtLogLines.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <optional>

namespace {

QAction* menuEntry(const NotificationTray& tray, const QString& text) {
    // The text must match exactly; without a match the result is null.
    for (QAction* action : tray.icon()->contextMenu()->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

QIcon anIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

} // namespace

// The tray icon's menu and clicks, where a tray area would show them.
class NotificationTrayTest : public QObject {
    Q_OBJECT
private slots:
    void theIconCarriesTheToolTipAndAMenuOfOpenAndQuit() {
        const NotificationTray tray(anIcon(), QStringLiteral("Tavimo Desktop"));
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Tavimo Desktop"));
        QStringList entries;
        for (const QAction* action : tray.icon()->contextMenu()->actions()) {
            entries.append(action->text());
        }
        QCOMPARE(entries, (QStringList{QStringLiteral("Open"), QStringLiteral("Quit")}));
    }

    void openAndASingleClickBringTheWindowToTheFront_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("opens");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << 1;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 0;
        QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << 0;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << 0;
    }
    void openAndASingleClickBringTheWindowToTheFront() {
        QFETCH(int, reason);
        QFETCH(int, opens);
        const NotificationTray tray(anIcon(), QString());
        QSignalSpy open(&tray, &NotificationTray::openRequested);
        emit tray.icon()->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(open.count(), opens);
        menuEntry(tray, QStringLiteral("Open"))->trigger();
        // The menu entry adds one request in every row: a single click ends at 2, the others at 1.
        QCOMPARE(open.count(), opens + 1);
    }

    void closingTheLastWindowQuitsOnlyWithoutTheIcon_data() {
        QTest::addColumn<bool>("withIcon");
        QTest::addColumn<int>("exitCode");
        // With the icon the loop goes on until the bound ends it.
        QTest::newRow("with the icon") << true << 7;
        QTest::newRow("without it") << false << 0;
    }
    void closingTheLastWindowQuitsOnlyWithoutTheIcon() {
        QFETCH(bool, withIcon);
        QFETCH(int, exitCode);
        // Optional, so that the icon, where wanted, lives until the loop has ended.
        std::optional<NotificationTray> tray;
        if (withIcon) {
            tray.emplace(anIcon(), QString());
        }
        QWindow window;
        window.show();
        QTimer::singleShot(0, &window, &QWindow::close);
        // Tied to the window, so if the loop ends early the pending timer goes with it and cannot
        // stop a later test's loop. Code 7 tells this exit from the ordinary quit with 0.
        QTimer::singleShot(1'000, &window, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), exitCode);
    }

    void quitEndsTheProgram() {
        const NotificationTray tray(anIcon(), QString());
        const contactstest::QtLogLines log;
        QAction* quit = menuEntry(tray, QStringLiteral("Quit"));
        QVERIFY(quit != nullptr);
        // Triggered from inside the loop, because quitting before exec() has no effect.
        QTimer::singleShot(0, quit, &QAction::trigger);
        // Ends the loop with another code should the entry not quit.
        QTimer::singleShot(30'000, &tray, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(log.count(QStringLiteral("Quitting through taskbar icon")), 1);
    }
};

TAVIMO_TEST_CLASS(NotificationTrayTest);
#include "NotificationTrayTest.moc"
