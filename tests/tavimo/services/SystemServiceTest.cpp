#include "EnrolledMessenger.h"
#include "communication-sdk/SystemInfo.h"
#include "support/TestRegistry.h"
#include "tavimo/services/SystemService.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// The installation's facts over a real engine with an enrolled account, and the machine's
// values read from a stand-in of the firmware's table.
class SystemServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(engine_.start(QStringLiteral("SystemServiceTest"))); }

    void theAccountAndTheEditionAreReadOnceAtLoading() {
        SystemService service(engine_.messenger(), nullptr);
        QCOMPARE(service.getSystemName(), QString());
        service.LoadConfiguration();
        const auto info = engine_.messenger()->getSystemInfo();
        QVERIFY(!info->getSipId().empty());
        QCOMPARE(service.getSystemName(), QString::fromStdString(info->getSipId()));
        QCOMPARE(service.getScreenName(), QString::fromStdString(info->getUserName()));
        QCOMPARE(service.getAppName(), QStringLiteral("Tavimo Desktop"));
        QCOMPARE(service.getUpdaterUrl(), QString());
        QVERIFY2(!service.isUpdaterSupported(), "an empty updater address turns the check off");
    }

    void theVersionsAndTheCertificateExpiryComeFromTheirSources() {
        SystemService service(engine_.messenger(), nullptr);
        QCOMPARE(service.getAppVersion(), QStringLiteral("1.9.0.3315"));
        QCOMPARE(service.getCoreVersion(), QStringLiteral("4.6.1-10426"));
        const QString expiry = service.getCertificateExpiry();
        QVERIFY(!expiry.isEmpty());
        QCOMPARE(expiry, QString::fromStdString(engine_.messenger()->getClientCertificateExpiry()));
        QVERIFY2(service.about().isEmpty(), "no notices file in this edition");
    }

    void keepRunningOnCloseIsOnUntilTheUserTurnsItOffAndStaysOffAfterARestart() {
        QSettings().remove(QStringLiteral("KeepRunningOnClose"));
        QVERIFY(SystemService::keepRunningOnClose());
        SystemService::setKeepRunningOnClose(false);
        QVERIFY(!SystemService::keepRunningOnClose());
        // What a new process reads: the store on disk.
        QSettings().sync();
        QSettings reopened;
        QCOMPARE(reopened.value(QStringLiteral("KeepRunningOnClose")).toBool(), false);
        SystemService::setKeepRunningOnClose(true);
        QVERIFY(SystemService::keepRunningOnClose());
    }

    void theMachineValuesFallBackWhereTheFirmwareTableLacksThem_data() {
        QTest::addColumn<QByteArray>("vendor");
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("model");
        // A null text: no file at all.
        QTest::newRow("both") << QByteArray("ACME Computers\n") << QByteArray("Roadrunner 3000\n")
                              << QStringLiteral("ACME Computers") << QStringLiteral("Roadrunner 3000");
        QTest::newRow("no product file") << QByteArray("ACME\n") << QByteArray() << QStringLiteral("ACME")
                                         << QStringLiteral("model");
        QTest::newRow("no vendor file") << QByteArray() << QByteArray("Box\n") << QStringLiteral("manufacturer")
                                        << QStringLiteral("Box");
        QTest::newRow("blank values") << QByteArray(" \n") << QByteArray("") << QStringLiteral("manufacturer")
                                      << QStringLiteral("model");
    }
    void theMachineValuesFallBackWhereTheFirmwareTableLacksThem() {
        QFETCH(QByteArray, vendor);
        QFETCH(QByteArray, product);
        QTemporaryDir dmi;
        if (!vendor.isNull()) {
            writeFile(dmi.filePath(QStringLiteral("sys_vendor")), vendor);
        }
        if (!product.isNull()) {
            writeFile(dmi.filePath(QStringLiteral("product_name")), product);
        }
        const SystemService::Machine machine = SystemService::machine(dmi.path());
        QTEST(machine.manufacturer, "manufacturer");
        QTEST(machine.model, "model");
    }

    void aMissingFirmwareTableGivesBothFallbacks() {
        const SystemService::Machine machine = SystemService::machine(QStringLiteral("/nonexistent/dmi/id"));
        QCOMPARE(machine.manufacturer, QStringLiteral("manufacturer"));
        QCOMPARE(machine.model, QStringLiteral("model"));
    }

private:
    EnrolledMessenger engine_;
};

TAVIMO_TEST_CLASS(SystemServiceTest);
#include "SystemServiceTest.moc"
