#include "misc/log.h"
#include "support/TestRegistry.h"
#include "tavimo/log/DesktopLog.h"

#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

// The program and a library it loads share one SDK state: a line the library logs reaches
// the sink that the program gave the SDK's log.
class OneSdkTest : public QObject {
    Q_OBJECT
private slots:
    void aLineLoggedInsideALoadedLibraryReachesTheProgramsLog() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("log-probe.log"));
        openLogFile(path);
        vantorel::setLogLevel(6);
        vantorel::setLogCallback(sdkLogSink);

        QLibrary probe(QStringLiteral(TAVIMO_SDK_LOG_PROBE));
        QVERIFY2(probe.load(), qPrintable(probe.errorString()));
        const auto log = reinterpret_cast<void (*)(const char*)>(probe.resolve("tavimo_sdk_log_probe"));
        QVERIFY(log);
        log("line from the loaded library");

        vantorel::setLogCallback(nullptr);
        openLogFile(QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("line from the loaded library"));
    }
};

TAVIMO_TEST_CLASS(OneSdkTest);
#include "OneSdkTest.moc"
