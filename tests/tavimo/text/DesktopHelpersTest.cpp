#include "support/TestRegistry.h"
#include "tavimo/text/DesktopHelpers.h"

#include "communication-sdk/Color.h"
#include "communication-sdk/Time.h"

#include <QBuffer>

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace desktophelpers;

class DesktopHelpersTest : public QObject {
    Q_OBJECT
private slots:
    void timesOfDay_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time"); // empty: invalid
        // Digits without a separator end in two minute digits, so "130" is 01:30 and "1230am" is
        // 00:30. A lone "m" after 12 means midnight and "n" means noon. Minutes need two digits,
        // hence "7:5" is refused, and the word "midnight" counts only after a 12.
        const QList<std::pair<const char*, const char*>> cases{
            {"7.30 pm", "19:30"}, {"7:30", "07:30"}, {"0930", "09:30"}, {"12am", "00:00"},
            {"12 p.m.", "12:00"}, {"12 noon", "12:00"}, {"12 midnight", "00:00"}, {"12n", "12:00"},
            {"12m", "00:00"}, {"1230am", "00:30"}, {"130", "01:30"}, {"  7 PM  ", "19:00"},
            {"11 noon", ""}, {"0 am", ""}, {"13 pm", ""}, {"24", ""}, {"7:5", ""}, {"7:60", ""},
            {"midnight", ""}, {"12345", ""}, {"", ""}, {"7 xm", ""}};
        for (const auto& [text, time] : cases) {
            QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(time);
        }
        // These marks are single Unicode characters, not the letters p, a and m: small capitals P
        // and M, and one square character for "am".
        QTest::newRow("small capitals") << QString::fromUtf8("7 \u1D18\u1D0D") << "19:00";
        QTest::newRow("square am") << QString::fromUtf8("12\u33C2") << "00:00";
    }
    void timesOfDay() {
        QFETCH(QString, text);
        QFETCH(QString, time);
        const QVariant parsed = tryParseHumanTime(text);
        // An invalid result has no date or time to compare, so the row ends here.
        if (time.isEmpty()) {
            QVERIFY2(!parsed.isValid(), qPrintable(parsed.toString()));
            return;
        }
        const QDateTime when = parsed.toDateTime();
        // Only the time is in the text; the date is a fixed 1 January 2000, in local time.
        QCOMPARE(when.date(), QDate(2000, 1, 1));
        QCOMPARE(when.timeSpec(), Qt::LocalTime);
        QCOMPARE(when.time().toString(QStringLiteral("hh:mm")), time);
    }

    void durations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes"); // -1: invalid
        QTest::newRow("1:30") << "1:30" << 90;
        QTest::newRow("130") << "130" << 90;
        // A short number alone is hours, not minutes: "5" gives 5 * 60 = 300, and "45" is refused
        // as an hour. Forty-five minutes must be written "0:45".
        QTest::newRow("5") << "5" << 300;
        QTest::newRow("45") << "45" << -1;
        QTest::newRow("0:45") << "0:45" << 45;
        QTest::newRow("2 pm") << "2 pm" << -1;
        // The longest duration in the table: 23 * 60 + 59 = 1439, with blanks around it and a dot
        // as separator.
        QTest::newRow("23.59") << " 23.59 " << 1439;
        QTest::newRow("empty") << "" << -1;
    }
    void durations() {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        const QVariant parsed = tryParseHumanDuration(text);
        // Compares both ways: a row with -1 must give an invalid variant, and any other row a
        // valid one.
        QCOMPARE(parsed.isValid(), minutes >= 0);
        if (minutes >= 0) {
            QCOMPARE(parsed.typeId(), QMetaType::Int);
            QCOMPARE(parsed.toInt(), minutes);
        }
    }

    void siSizes_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << 999 << "999";
        // A unit starts above its limit, not at it: 1000 stays in digits while 1001 becomes
        // "1.00K", and 1000000 is still "1000K". Shortened values show three significant digits
        // otherwise, and negative values are not shortened.
        QTest::newRow("1000") << 1000 << "1000";
        QTest::newRow("1001") << 1001 << "1.00K";
        QTest::newRow("10500") << 10500 << "10.5K";
        QTest::newRow("123456") << 123456 << "123K";
        QTest::newRow("1500000") << 1500000 << "1.50M";
        QTest::newRow("1000000") << 1000000 << "1000K";
        QTest::newRow("2147483647") << 2147483647 << "2.15G";
        QTest::newRow("negative") << -5000 << "-5000";
        QTest::newRow("zero") << 0 << "0";
    }
    void siSizes() {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(formatSi(value), text);
    }

    void fileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitised");
        QTest::newRow("separators and marks") << "a:b/c?.pdf" << "abc.pdf";
        QTest::newRow("parent folder") << ".." << "";
        QTest::newRow("current folder") << "." << "";
        // Only the separators go and the dots stay, so the path collapses into one odd but
        // harmless-looking name without any folder part.
        QTest::newRow("climbing out") << "../../etc/passwd" << "....etcpasswd";
        QTest::newRow("backslashes") << "..\\..\\x.pdf" << "....x.pdf";
        QTest::newRow("control characters") << QString::fromUtf8("a\x01\tb\x7f.pdf") << "ab.pdf";
        QTest::newRow("trailing dots and blanks") << "Room. . " << "Room";
        // Windows reserves device names such as CON and NUL, even with an extension, so they get
        // an underscore in front.
        QTest::newRow("reserved device") << "CON" << "_CON";
        QTest::newRow("reserved with extension") << "nul.pdf" << "_nul.pdf";
        QTest::newRow("ordinary") << "Team chat 2024.pdf" << "Team chat 2024.pdf";
        QTest::newRow("hidden stays in its folder") << ".profile" << ".profile";
    }
    void fileNames() {
        QFETCH(QString, name);
        QFETCH(QString, sanitised);
        const QString result = SanitizeFileName(name);
        QCOMPARE(result, sanitised);
        if (!result.isEmpty()) {
            QTemporaryDir folder;
            // Joined to a folder, the name must have that very folder as its parent; a separator
            // left in it would give another parent. An empty result names no file and is skipped.
            QCOMPARE(QFileInfo(QDir(folder.path()).filePath(result)).absoluteDir(), QDir(folder.path()));
        }
    }

    void isoTimes_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDate day(2024, 3, 5);
        const QTime at(14, 7, 9);
        QTest::newRow("UTC") << QDateTime(day, at, Qt::UTC) << "2024-03-05T14:07:09+00:00";
        // QTimeZone takes its offset in seconds east of UTC: 3600 is +01:00, -12600 is -03:30 and
        // 20700 is +05:45. UTC itself is written as +00:00, not as Z.
        QTest::newRow("+01:00") << QDateTime(day, at, QTimeZone(3600)) << "2024-03-05T14:07:09+01:00";
        QTest::newRow("-03:30") << QDateTime(day, at, QTimeZone(-12600)) << "2024-03-05T14:07:09-03:30";
        QTest::newRow("+05:45") << QDateTime(day, at, QTimeZone(20700)) << "2024-03-05T14:07:09+05:45";
    }
    void isoTimes() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(FormatIsoDateTime(time), text);
    }

    void attachmentCaptions() {
        const QDateTime when(QDate(2024, 3, 5), QTime(14, 7));
        // When sender and chat have the same name, the caption names it once; otherwise it gives
        // both.
        QCOMPARE(formatAttachmentContext("Ann", "Ann", when), QStringLiteral("From Ann at Tuesday, March 5 14:07, 2024"));
        QCOMPARE(formatAttachmentContext("Ann", "Team", when),
                 QStringLiteral("By Ann in Team at Tuesday, March 5 14:07, 2024"));
    }

    void filesAndFolders() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ca.pem"));
        QVERIFY(writeFileReplacing("first", path));
        // The existing file is now read-only, and replacing it must succeed all the same.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        QVERIFY(writeFileReplacing("second", path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second"));
        // The parent folder "missing" does not exist, and the call must report failure.
        QVERIFY(!writeFileReplacing("x", folder.filePath(QStringLiteral("missing/x"))));

        const QString copy = folder.filePath(QStringLiteral("copy.pem"));
        QVERIFY(writeFileReplacing("old", copy));
        // The target already holds "old", which the copy must replace; QFile::copy alone refuses
        // an existing target.
        copyFileReplacing(path, copy);
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("second"));

        // The argument is a file URL, not a path: the same folder given as a plain path is
        // refused, as are the URL of a file and a web address.
        QVERIFY(directoryExists(QUrl::fromLocalFile(folder.path()).toString()));
        QVERIFY(!directoryExists(folder.path()));
        QVERIFY(!directoryExists(QUrl::fromLocalFile(path).toString()));
        QVERIFY(!directoryExists(QStringLiteral("https://example.org/")));
    }

    void imagesByTheirContent() {
        // Width and height differ so that swapped dimensions would show. The loader gets only the
        // bytes, without a file name or a format.
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QCOMPARE(TryLoadImageByMagic(png).size(), QSize(3, 2));
        QVERIFY(TryLoadImageByMagic("not an image").isNull());
    }

    void layoutHelpers() {
        // The rectangle is both input and output: each call returns the strip and shrinks what is
        // left. From a height of 50, taking 10 at the top leaves 10 to 50, and taking 15 at the
        // bottom returns 35 to 50 and leaves a height of 25.
        QRectF rect(0, 0, 100, 50);
        QCOMPARE(TakeFromTop(rect, 10), QRectF(0, 0, 100, 10));
        QCOMPARE(rect, QRectF(0, 10, 100, 40));
        QCOMPARE(TakeFromBottom(rect, 15), QRectF(0, 35, 100, 15));
        QCOMPARE(rect, QRectF(0, 10, 100, 25));
        // The blank between the words is a segment for QTextBoundaryFinder too, but must not be
        // counted.
        QCOMPARE(CountBoundaryItems(QStringLiteral("two words"), QTextBoundaryFinder::Word), 2);
        QCOMPARE(FontWithPixelSize(QFont(), 13).pixelSize(), 13);
        QCOMPARE(makeFixedFont().family(), QStringLiteral("Monospace"));
        QCOMPARE(makeFixedFont().styleHint(), QFont::TypeWriter);
        QCOMPARE(toQColor(std::make_shared<vantorel::Color>(vantorel::Color{1, 2, 3})), QColor(1, 2, 3));
        QVERIFY(!toQColor(nullptr).isValid());
        QCOMPARE(toQDateTime(std::make_shared<vantorel::Time>(1000)).toMSecsSinceEpoch(), 1000);
        QVERIFY(!toQDateTime(nullptr).isValid());
    }
};

TAVIMO_TEST_CLASS(DesktopHelpersTest);

#include "DesktopHelpersTest.moc"
