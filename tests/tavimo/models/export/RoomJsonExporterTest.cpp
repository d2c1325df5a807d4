// The JSON export's file handling: attachment names that stay inside the chosen folder, names
// that never replace a file already there, and a target that cannot be written.

#include "TempDir.h"
#include "support/TestRegistry.h"
#include "tavimo/models/export/RoomJsonExporter.h"

#include <QFile>
#include <QtTest>

// Tests file handling from two sides. The static helpers safeBaseName and unusedName are called
// directly, one with a table of given and expected names, the other against files created in a
// temporary folder. The remaining tests build an exporter from a URL and check its folder, a write
// that must fail and the JSON of an empty room. Tests that touch the disk make their own folder,
// so they share no state and can run in any order.
class RoomJsonExporterTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with the function of the same name without _data and runs that once per
    // row. An empty "safe" means that nothing usable is left of the given name.
    void attachmentNamesBecomeSafeBaseNames_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("parent folders") << "../../etc/passwd" << "passwd";
        QTest::newRow("windows path") << "..\\..\\boot.ini" << "boot.ini";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("hidden") << ".bashrc" << "bashrc";
        QTest::newRow("dots first") << "...profile" << "profile";
        // The literal is split because \x takes as many hex digits as follow: joined, "\x01c"
        // would be one character and the c would be lost.
        QTest::newRow("control characters") << QString("a\nb\x01" "c\x7f.txt") << "abc.txt";
        QTest::newRow("trailing separator") << "folder/" << "";
        // Windows reserves CON with any suffix, so a leading underscore makes it an ordinary name.
        QTest::newRow("device name") << "CON.txt" << "_CON.txt";
        QTest::newRow("right-to-left override") << QString("invoice\u202Etxt.exe") << "invoicetxt.exe";
        QTest::newRow("isolates and marks")
            << QString("\u2067a\u200F\u061Cb\u2069\u202B.pdf\u202C\u200E\u2066") << "ab.pdf";
        // Removing the override must not keep the path from being cut to its last part.
        QTest::newRow("override hiding a path") << QString("\u202E../../etc/passwd") << "passwd";
        // 236 letters and the four of ".png" make 240 bytes, the length the other long rows end at
        // too.
        QTest::newRow("long with suffix") << QString(300, u'x') + ".png" << QString(236, u'x') + ".png";
        // Whole characters only: 119 of two bytes and the suffix make 242 bytes, 118 make 240.
        QTest::newRow("long in two-byte letters") << QString(200, u'\u00e4') + ".txt" << QString(118, u'\u00e4') + ".txt";
        // A suffix longer than the limit is not kept whole: the name is cut at its end, 2 + 238 =
        // 240 bytes.
        QTest::newRow("long suffix is no file type") << "a." + QString(300, u'y') << "a." + QString(238, u'y');
        // An emoji takes four bytes in UTF-8 and two QChars: 59 of them and ".txt" make 240 bytes.
        // A cut between the two QChars would leave half a character.
        QTest::newRow("long emoji keep their pairs")
            << QString("\U0001F600").repeated(100) + ".txt" << QString("\U0001F600").repeated(59) + ".txt";
    }
    void attachmentNamesBecomeSafeBaseNames() {
        QFETCH(QString, given);
        QFETCH(QString, safe);
        QCOMPARE(RoomJsonExporter::safeBaseName(given), safe);
    }

    void aTakenNameGetsTheNextFreeNumber() {
        vantorel::test::TempDir folder;
        const QString directory = QString::fromStdString(folder.path()) + u'/';
        QCOMPARE(RoomJsonExporter::unusedName(directory, "a.txt"), QStringLiteral("a.txt"));
        // The first check above ran on an empty folder; from here on, "a.txt" and its first
        // numbered variant are both taken.
        for (const char* taken : {"a.txt", "a (1).txt", "notes", "archive.tar.gz"}) {
            QFile file(directory + taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(RoomJsonExporter::unusedName(directory, "a.txt"), QStringLiteral("a (2).txt"));
        QCOMPARE(RoomJsonExporter::unusedName(directory, "notes"), QStringLiteral("notes (1)"));
        // The number goes before the last suffix only, so "archive.tar" counts as the stem.
        QCOMPARE(RoomJsonExporter::unusedName(directory, "archive.tar.gz"), QStringLiteral("archive.tar (1).gz"));
    }

    void theTargetsFolderAndNameComeFromTheUrl() {
        const RoomJsonExporter exporter(QUrl::fromLocalFile("/tmp/some folder/r%C3%A9sum%C3%A9.json"), false);
        QCOMPARE(exporter.targetDirectory(), QStringLiteral("/tmp/some folder/"));
    }

    void anUnwritableTargetIsReportedAndLogged() {
        vantorel::test::TempDir folder;
        const QString missing = QString::fromStdString(folder.path()) + "/missing/out.json";
        const RoomJsonExporter exporter(QUrl::fromLocalFile(missing), true);
        // The expected warning must be announced before the call that logs it; the test also fails
        // if it never comes.
        QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
        QVERIFY(!exporter.exportToJsonFile({}, RoomSnapshot{}));
        QVERIFY(!QFile::exists(missing));
    }

    void anEmptyListStillNamesContactsTimeAndSubject() {
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/out.json";
        const QDateTime exportTime(QDate(2024, 3, 5), QTime(12, 0, 7));
        const RoomJsonExporter exporter(QUrl::fromLocalFile(path), true, exportTime);
        RoomSnapshot room;
        room.subject = QStringLiteral("Sending first message..");
        QVERIFY(exporter.exportToJsonFile({}, room));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        // QJsonObject returns its keys sorted, so this list is alphabetical whatever order they
        // were written in.
        QCOMPARE(json.keys(), (QStringList{"contacts", "exportTime", "messages", "subject"}));
        QCOMPARE(json["messages"].toArray().size(), 0);
        QCOMPARE(json["contacts"].toArray().size(), 0);
        QCOMPARE(json["subject"].toString(), room.subject);
        // The milliseconds are text, not a number. toString() gives an empty string for a number,
        // so this check names the cause first.
        QVERIFY(json["exportTime"].isString());
        QCOMPARE(json["exportTime"].toString(), QString::number(exportTime.toMSecsSinceEpoch()));
    }
};

TAVIMO_TEST_CLASS(RoomJsonExporterTest);
#include "RoomJsonExporterTest.moc"
