/*
 * Checks what SystemService reports: the account's name, the versions, the licence notices, the
 * keep-running setting and the machine's maker and model. The first two tests each build a fresh
 * service over one enrolled messenger, started in initTestCase, and compare its answers with that
 * messenger's or with fixed values. The others call static functions and need no account; they
 * work on the returned text, on QSettings or on a folder that the test names.
 */
#include "EnrolledMessenger.h"
#include "communication-sdk/SystemInfo.h"
#include "support/TestRegistry.h"
#include "tavimo/services/SystemService.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The file closes when it leaves scope, which flushes the content, so the path can be read right
// after the call.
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
    // Qt Test runs this once before the tests and runs none of them if it fails, so they can use
    // the messenger without checking it.
    void initTestCase() { QVERIFY(engine_.start(QStringLiteral("SystemServiceTest"))); }

    void theAccountAndTheEditionAreReadOnceAtLoading() {
        SystemService service(engine_.messenger(), nullptr);
        // Still empty here: constructing the service does not read the account, LoadConfiguration
        // does.
        QCOMPARE(service.getSystemName(), QString());
        service.LoadConfiguration();
        const auto info = engine_.messenger()->getSystemInfo();
        // Without this check two empty names would compare equal below, and the test would pass
        // with no account.
        QVERIFY(!info->getSipId().empty());
        QCOMPARE(service.getSystemName(), QString::fromStdString(info->getSipId()));
        QCOMPARE(service.getScreenName(), QString::fromStdString(info->getUserName()));
        QCOMPARE(service.getAppName(), QStringLiteral("Tavimo Desktop"));
        QCOMPARE(service.getUpdaterUrl(), QString());
        QVERIFY2(!service.isUpdaterSupported(), "an empty updater address turns the check off");
    }

    void theVersionsAndTheCertificateExpiryComeFromTheirSources() {
        SystemService service(engine_.messenger(), nullptr);
        // Both versions are pinned as literals, so raising either one means changing the matching
        // line here too.
        QCOMPARE(service.getAppVersion(), QStringLiteral("1.9.0.3315"));
        QCOMPARE(service.getCoreVersion(), QStringLiteral("4.6.1-10426"));
        const QString expiry = service.getCertificateExpiry();
        QVERIFY(!expiry.isEmpty());
        QCOMPARE(expiry, QString::fromStdString(engine_.messenger()->getClientCertificateExpiry()));
    }

    // The notices: an opening line and an empty line, then per component a separator, its
    // name (Qt's with its modules), its licence's name and text and its address, and a final
    // separator; CRLF line ends throughout.
    void theNoticesListEachComponentWithItsLicenceAndAddress() {
        const QString notices = SystemService::about();
        const QString separator = QString(49, QLatin1Char('-')) + QStringLiteral("\r\n");
        QVERIFY(notices.startsWith(QStringLiteral("The following software components are used in this application:\r\n\r\n")));
        QVERIFY(notices.endsWith(separator));
        // Finds a line feed with any character but a carriage return before it: in "a\r\nb\n" the
        // match is "b\n".
        QVERIFY2(!notices.contains(QRegularExpression(QStringLiteral("[^\r]\n"))), "a line ends without CR");
        // Separator lines only: licence texts have longer lines of hyphens.
        QStringList sections = notices.split(QRegularExpression(QStringLiteral("^-{49}\\r\\n"),
                                                                QRegularExpression::MultilineOption));
        // Opening, separator, A, separator, B, separator splits into {opening, A, B, empty}. The
        // empty tail shows that nothing follows the last separator; it and the opening are dropped
        // so that only components remain. A line of 50 hyphens does not split, as the pattern
        // wants CRLF straight after the 49th.
        QCOMPARE(sections.takeLast(), QString());
        sections.removeFirst();
        QStringList names;
        for (const QString& section : sections) {
            const QStringList lines = section.trimmed().split(QStringLiteral("\r\n"));
            // Trimming took off the CRLF before the next separator, so the last line is the
            // address. At least four lines are needed: name, licence name, licence text and
            // address.
            QVERIFY2(lines.size() > 3, qPrintable(lines.first()));
            names.append(lines.first());
            QVERIFY2(lines.last().startsWith(QStringLiteral("http")), qPrintable(lines.first()));
        }
        QCOMPARE(names.first(), QStringLiteral("Twemoji emoji images (npm package @twemoji/svg 15.0.0)"));
        QVERIFY(names.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
        // The CRLF on both sides makes this a whole-line match, so a longer entry that merely
        // starts the same would not satisfy it.
        QVERIFY(notices.contains(QStringLiteral("\r\n- Qt Quick Controls\r\n")));
        QVERIFY(notices.contains(QStringLiteral("\r\n- liblinphone\r\n")));
        // The window wraps the text: a paragraph of a licence is one line, its items stay apart.
        QVERIFY(notices.contains(QStringLiteral("\r\nPermission is hereby granted, free of charge, to any person "
                                                "obtaining a copy of this software and associated documentation "
                                                "files (the \"Software\"), to deal in the Software without")));
        QVERIFY(notices.contains(QStringLiteral("\r\n   * Redistributions in binary form must reproduce the above copyright notice, this list")));
    }

    void keepRunningOnCloseIsOnUntilTheUserTurnsItOffAndStaysOffAfterARestart() {
        // Removes a value left by an earlier run, so that the next line reads the default.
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
        // Each row streams its values in the order of these columns: the two file contents, then
        // the two expected results.
        QTest::addColumn<QByteArray>("vendor");
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("model");
        // A null text: no file at all.
        QTest::newRow("both") << QByteArray("ACME Computers\n") << QByteArray("Roadrunner 3000\n")
                              << QStringLiteral("ACME Computers") << QStringLiteral("Roadrunner 3000");
        // A default-constructed QByteArray is null, so no product file is written. The vendor is
        // still read, which shows that each value falls back on its own.
        QTest::newRow("no product file") << QByteArray("ACME\n") << QByteArray() << QStringLiteral("ACME")
                                         << QStringLiteral("model");
        QTest::newRow("no vendor file") << QByteArray() << QByteArray("Box\n") << QStringLiteral("manufacturer")
                                        << QStringLiteral("Box");
        // QByteArray("") is empty but not null, so the product file exists with no bytes, while
        // the vendor file holds only a space and a line end. Both count as lacking.
        QTest::newRow("blank values") << QByteArray(" \n") << QByteArray("") << QStringLiteral("manufacturer")
                                      << QStringLiteral("model");
    }
    void theMachineValuesFallBackWhereTheFirmwareTableLacksThem() {
        QFETCH(QByteArray, vendor);
        QFETCH(QByteArray, product);
        // Each row gets its own folder, so a file written for one row cannot hide a fallback in
        // the next.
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
        // Here the folder itself is absent, whereas the rows above always have one, even when it
        // lacks a file.
        const SystemService::Machine machine = SystemService::machine(QStringLiteral("/nonexistent/dmi/id"));
        QCOMPARE(machine.manufacturer, QStringLiteral("manufacturer"));
        QCOMPARE(machine.model, QStringLiteral("model"));
    }

private:
    EnrolledMessenger engine_;
};

TAVIMO_TEST_CLASS(SystemServiceTest);
#include "SystemServiceTest.moc"
