/*
 * Crashes a second copy of the test program to see that the handler writes a report and still lets
 * the signal end the process. The parent passes a temporary folder through an environment variable
 * and names the child class as the argument. Without that variable the child skips itself, so an
 * ordinary run of all tests is not aborted.
 */
#include "tavimo/app/CrashHandler.h"

#include "support/TestRegistry.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

namespace {
const char* const kCrashFolderVariable = "TAVIMO_TEST_CRASH_LOGS";
} // namespace

// Run by CrashHandlerTest in a process of its own: sets up the handler and aborts.
class CrashingChild : public QObject {
    Q_OBJECT
private slots:
    void abortsWithTheHandlerSetUp() {
        if (!qEnvironmentVariableIsSet(kCrashFolderVariable)) {
            QSKIP("only as CrashHandlerTest's child");
        }
        // If the setup fails, the child returns here and ends without a crash, which the parent
        // notices by the exit status.
        QVERIFY(!setupCrashDumps(qEnvironmentVariable(kCrashFolderVariable)).isEmpty());
        std::abort();
    }
};

class CrashHandlerTest : public QObject {
    Q_OBJECT
private slots:
    void aFatalSignalLeavesAReportInTheCrashesFolderAndStillEndsTheProcess() {
        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kCrashFolderVariable), logs.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("CrashingChild")});
        QVERIFY(child.waitForFinished(120'000));
        // A handler that ended the process with an ordinary exit would give NormalExit here.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QDir crashes(logs.path() + QStringLiteral("/crashes"));
        QCOMPARE(crashes.entryList(QDir::Files).size(), 1);
        QFile report(crashes.filePath(crashes.entryList(QDir::Files).first()));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        // Signal 6 is SIGABRT, which std::abort raises.
        QVERIFY2(text.startsWith("Tavimo 1.9.0.3315\nSignal 6\n"), text.constData());
        QVERIFY2(text.contains("abortsWithTheHandlerSetUp"), "the call stack names the crashing function");
        QCOMPARE(report.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

TAVIMO_TEST_CLASS(CrashingChild);
TAVIMO_TEST_CLASS(CrashHandlerTest);
#include "CrashHandlerTest.moc"
