#include "tavimo/platform/TerminationSignals.h"

#include "support/PrivateRuntimeFolder.h"
#include "support/ProgramLog.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>

namespace {
constexpr int kProgramTimeoutMilliseconds = 120'000;
} // namespace

// SIGTERM (a session's logout) and SIGINT end the program as closing its last window does.
class TerminationSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        usePrivateRuntimeFolder(root_.path());
    }

    void eachSignalQuitsTheEventLoop_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void eachSignalQuitsTheEventLoop() {
        QFETCH(int, signalNumber);
        const TerminationSignals handled;
        QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
        // A signal that was not taken would end the test program here.
        QTimer::singleShot(kProgramTimeoutMilliseconds, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The program stops its messenger before it ends, and ends normally.
    void theProgramStopsItsMessengerOnSigterm() {
        const QString data = root_.filePath(QStringLiteral("program"));
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // What is checked is the stop and the exit status: the leak check would end the program
        // with its own status for the software renderer's pictures that Qt Quick keeps at exit.
        QProcessEnvironment environment = detailedLogEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":detect_leaks=0"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAVIMO_PROGRAM), {QStringLiteral("--appdata"), data});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(programLogOf(data).contains(QStringLiteral("App is visible!")),
                                 kProgramTimeoutMilliseconds);
        program.terminate();
        QVERIFY2(program.waitForFinished(kProgramTimeoutMilliseconds),
                 "the program did not end after SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString log = programLogOf(data);
        QVERIFY2(log.contains(QStringLiteral("Signal 15 received: quitting")), qPrintable(log.right(2000)));
        QVERIFY2(log.contains(QStringLiteral("MessengerImpl::stop")), qPrintable(log.right(2000)));
    }

private:
    QTemporaryDir root_;
};

TAVIMO_TEST_CLASS(TerminationSignalsTest);
#include "TerminationSignalsTest.moc"
