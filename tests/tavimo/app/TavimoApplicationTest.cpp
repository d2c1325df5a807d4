/*
 * Checks three separate parts of the application: the log lines and the record kept by the freeze
 * detector, how seldom the idle program's main thread wakes, and the path under which a pressed
 * item is logged. The freeze case feeds made-up times and never waits. The idle case starts the
 * real program in a temporary folder, waits for its window to be logged, and compares two readings
 * of the kernel's switch counters. The path case builds a small item tree in its own engine.
 */
#include "tavimo/app/TavimoApplication.h"

#include "support/ProgramLog.h"
#include "support/TestRegistry.h"
#include "tavimo/app/FreezeDetector.h"

#include <QProcess>
#include <QTemporaryDir>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>
#include <memory>

namespace {
// One millisecond in the unit delivered() takes, which is nanoseconds: 1000 and 1150 times this
// are reported as 150 ms.
constexpr std::int64_t kMillisecond = 1'000'000;
constexpr int kProgramTimeoutMilliseconds = 120'000;

// How often the process's main thread has been switched out so far: each wake-up from an
// idle wait adds one.
qint64 mainThreadSwitches(qint64 pid) {
    // On Linux the main thread's task number equals the process number, so the same pid fills both
    // places and the other threads are not counted.
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        // No real count is negative, so the caller can tell an unreadable file from a thread that
        // never switched.
        return -1;
    }
    qint64 switches = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Both counters are added: 150 voluntary and 7 forced switches give 157.
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return switches;
}
} // namespace

class TavimoApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void deliveriesAboveTheThresholdAreLoggedWithTheLongestSoFar() {
        FreezeDetector freezes;
        QTest::ignoreMessage(QtInfoMsg, "Application frozen for 150 ms");
        QTest::ignoreMessage(QtWarningMsg, "New longest frozen duration: 150 ms");
        freezes.delivered(1000 * kMillisecond, 1150 * kMillisecond);
        QCOMPARE(freezes.longestStall(), 150);
        // 120 ms is logged as a freeze but stays below the record of 150 ms, so no new-longest
        // warning is expected.
        QTest::ignoreMessage(QtInfoMsg, "Application frozen for 120 ms");
        freezes.delivered(5000 * kMillisecond, 5120 * kMillisecond);
        // From here a warning with any text fails the case. The last delivery takes 10 ms,
        // although 54,880 ms have passed since the previous one ended.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        // A long wait between two short deliveries is an idle loop, not a freeze.
        freezes.delivered(60'000 * kMillisecond, 60'010 * kMillisecond);
        QCOMPARE(freezes.longestStall(), 150);
    }

    // With nothing to show or do, the program's GUI thread sleeps: no timer wakes it several
    // times a second.
    void theIdleProgramsGuiThreadSleeps() {
        // Declared before the process, so on an early return the process is ended first and its
        // folder removed after it.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString runtime = root.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess program;
        QProcessEnvironment environment = detailedLogEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString data = root.filePath(QStringLiteral("data"));
        program.start(QStringLiteral(TAVIMO_PROGRAM), {QStringLiteral("--appdata"), data});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(programLogOf(data).contains(QStringLiteral("App is visible!")),
                                 kProgramTimeoutMilliseconds);
        // The start's own work settles first.
        QTest::qWait(3000);
        const qint64 before = mainThreadSwitches(program.processId());
        QTest::qWait(5000);
        const qint64 woken = mainThreadSwitches(program.processId()) - before;
        // The program is ended before the readings are checked, because a failing check leaves the
        // function at once.
        program.kill();
        program.waitForFinished();
        QVERIFY(before >= 0);
        // A timer of 33 ms alone would wake it 150 times.
        QVERIFY2(woken < 25, qPrintable(QStringLiteral("the GUI thread woke %1 times in 5 s").arg(woken)));
    }

    void aPressedItemIsNamedByItsPathFromTheRoot() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Item {\n"
                          "  Item { id: middle\n"
                          "    Rectangle { id: button; objectName: \"okButton\" }\n"
                          "  }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/test.qml")));
        const std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* button = root->findChild<QQuickItem*>(QStringLiteral("okButton"));
        QVERIFY(button);
        // The root has neither an id nor an object name and adds nothing to the path. The middle
        // item gives its id alone, and the button, which has both, gives its object name and then
        // its id in braces.
        QCOMPARE(objectLogPath(button), QStringLiteral("middle/{okButton, button}"));
        QVERIFY(objectLogPath(&engine).isNull());
    }
};

TAVIMO_TEST_CLASS(TavimoApplicationTest);
#include "TavimoApplicationTest.moc"
