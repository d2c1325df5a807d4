#include "tavimo/app/TavimoMain.h"

#include "EnrolledDataFolder.h"
#include "misc/log.h"
#include "support/Await.h"
#include "support/PrivateRuntimeFolder.h"
#include "support/ProgramLog.h"
#include "support/TestRegistry.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/images/AsyncMentionImageProvider.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kProgramTimeoutSeconds = 120;

QByteArray commandLineOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The program as started from the command line.
class TavimoMainTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        usePrivateRuntimeFolder(root_.path());
    }

    // Other local users read /proc/<pid>/cmdline: an invitation stays there only until the
    // program has read it.
    void theActivationLinkLeavesTheCommandLineOnceRead() {
        const QString data = root_.filePath(QStringLiteral("link"));
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setProcessEnvironment(detailedLogEnvironment());
        program.start(QStringLiteral(TAVIMO_PROGRAM),
                      {QStringLiteral("--appdata"), data,
                       QStringLiteral("vantorel-connect:?%7B%22url%22%3A%22https%3A%2F%2F127.0.0.1%3A9%2F"
                                      "secret-invitation%22%7D")});
        QVERIFY(program.waitForStarted());
        TAVIMO_AWAIT(programLogOf(data).contains(QStringLiteral("Running out of")), kProgramTimeoutSeconds,
                     "the program's log line about running out of the invitation's uses");
        QVERIFY2(programLogOf(data).contains(QStringLiteral("Provisioning url received")),
                 "the link was read");
        const QByteArray commandLine = commandLineOf(program.processId());
        QVERIFY2(commandLine.contains(data.toUtf8()), commandLine.constData());
        QVERIFY2(!commandLine.contains("secret-invitation"), commandLine.constData());
        QVERIFY2(!commandLine.contains("vantorel-connect"), commandLine.constData());
        program.kill();
        QVERIFY(program.waitForFinished());
    }

    // A pill is drawn off the editors' notice: the controller tells QML once the provider's
    // announcement has been handed over, never inside it.
    void aFinishedPillIsAnnouncedThroughTheController() {
        DataFolders::setAppDataPathOverride(isolatedDataFolder(root_, QStringLiteral("TavimoMainTest")));
        VantorelManager manager(std::nullopt, std::nullopt, nullptr,
                                EnrolledDataFolder::components(DataFolders::getAppDataPath()));
        QQmlEngine engine;
        addImageProviders(engine, manager);
        auto* mentions = dynamic_cast<AsyncMentionImageProvider*>(engine.imageProvider(QStringLiteral("mention")));
        QVERIFY(mentions);
        QSignalSpy updated(&manager, &VantorelManager::mentionsUpdated);
        emit mentions->mentionGenerated();
        QCOMPARE(updated.count(), 0);
        TAVIMO_AWAIT_COMPARE(updated.count(), 1, 30, "the mention list's update after a mention was made");
    }

    // An idle program's log stays quiet: Qt's and the SDK's detail lines stay out of it unless
    // QT_LOGGING_RULES ask for them, information is kept. (Last: the log stays this process's.)
    void theLogKeepsInformationAndLeavesDetailOut() {
        // The process keeps the data folder it was first given (the pill's case may have set it).
        DataFolders::setAppDataPathOverride(isolatedDataFolder(root_, QStringLiteral("TavimoMainTest")));
        const QString data = DataFolders::getAppDataPath();
        const QtMessageHandler testsHandler = qInstallMessageHandler(nullptr);
        setUpProgramLog();
        // As the messenger's construction does.
        vantorel::registerLogCallback();
        qDebug() << "a Qt detail";
        qInfo() << "a Qt information";
        VLOG(1, "an SDK detail");
        VLOG_INFO("an SDK information");
        qInstallMessageHandler(testsHandler);
        QLoggingCategory::setFilterRules(QString());
        vantorel::setLogCallback(nullptr);

        const QString log = programLogOf(data);
        QVERIFY2(log.contains(QStringLiteral("a Qt information")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("an SDK information")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("a Qt detail")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("an SDK detail")), qPrintable(log));
    }

private:
    QTemporaryDir root_;
};

TAVIMO_TEST_CLASS(TavimoMainTest);
#include "TavimoMainTest.moc"
