/*
 * Feeds argument lists to CommandLineOptions and reads back what it makes of them: values and
 * defaults of known options, the list that remains once unknown options are dropped, and the error
 * for a value left out. Each test builds a fresh object from a list that begins with the program's
 * path, as a process receives it.
 */
#include "tavimo/app/CommandLineOptions.h"

#include "support/TestRegistry.h"

#include <QtTest>

class CommandLineOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void theOptionsAreRead_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("appData");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("room");
        // One column stands for all three switches, so a row sets either all of them or none.
        QTest::addColumn<bool>("flags");
        QTest::addColumn<int>("spixPort");
        QTest::newRow("none") << QStringList{"Tavimo"} << ""
                              << ""
                              << "" << false << 9000;
        QTest::newRow("all") << QStringList{"Tavimo",          "--appdata", "/d",         "--ca",
                                            "c.pem",           "--room",    "r1",         "--opengl",
                                            "--wait-previous", "--spam",    "--spixport", "9100"}
                             << "/d"
                             << "c.pem"
                             << "r1" << true << 9100;
        // Read as a cluster of short options, "-appdata" would fall apart into single letters and
        // its folder would be lost.
        QTest::newRow("single dash is the long option")
            << QStringList{"Tavimo", "-appdata", "/d", "-opengl", "-wait-previous", "-spam"} << "/d"
            << ""
            << "" << true << 9000;
        // An unreadable number gives 0, not the 9000 of a missing option, and the parse still
        // counts as clean.
        QTest::newRow("a port that is no number has no effect")
            << QStringList{"Tavimo", "--spixport", "many"} << ""
            << ""
            << "" << false << 0;
    }

    void theOptionsAreRead() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, appData);
        QFETCH(QString, ca);
        QFETCH(QString, room);
        QFETCH(bool, flags);
        QFETCH(int, spixPort);
        const CommandLineOptions options(arguments);
        QVERIFY(options.parsedCleanly());
        QCOMPARE(options.appDataDirectory().value_or(QString()), appData);
        // The comparison above cannot tell a missing folder from an empty one, since value_or
        // makes both an empty string.
        QCOMPARE(options.appDataDirectory().has_value(), !appData.isEmpty());
        QCOMPARE(options.caPath().value_or(QString()), ca);
        QCOMPARE(options.startRoom().value_or(QString()), room);
        QCOMPARE(options.useOpenGl(), flags);
        QCOMPARE(options.waitForPrevious(), flags);
        QCOMPARE(options.autoSpam(), flags);
        QCOMPARE(options.spixPort(), spixPort);
    }

    void unknownOptionsDropEveryArgumentNamingThem_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("unknown flag")
            << QStringList{"Tavimo", "--verbose", "--spam"} << QStringList{"Tavimo", "--spam"};
        // The room id contains the unknown name: it goes too, and the program starts without it.
        QTest::newRow("a value containing the name")
            << QStringList{"Tavimo", "--room", "fast-room", "--fast"} << QStringList{"Tavimo", "--room"};
        // The unknown name is "x", which the path "/opt/x/Tavimo" contains as well. The first
        // argument is exempt from the dropping.
        QTest::newRow("the program path stays")
            << QStringList{"/opt/x/Tavimo", "-x"} << QStringList{"/opt/x/Tavimo"};
    }

    void unknownOptionsDropEveryArgumentNamingThem() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, kept);
        const CommandLineOptions options(arguments);
        QCOMPARE(options.arguments(), kept);
    }

    void aKnownOptionWithoutItsValueIsAnError() {
        // The option comes last, so nothing is left that could be taken as its value.
        const CommandLineOptions options(QStringList{"Tavimo", "--appdata"});
        QVERIFY(!options.parsedCleanly());
    }
};

TAVIMO_TEST_CLASS(CommandLineOptionsTest);
#include "CommandLineOptionsTest.moc"
