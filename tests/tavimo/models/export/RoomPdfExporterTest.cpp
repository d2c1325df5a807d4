// The PDF/A export as a file: the title page and the content pages, the room's JSON as the
// associated file, the XMP's PDF/A part, embedded fonts and a checksum side file that the usual
// tool accepts, checked with the packaged PDF tools; failures to write are reported.

#include "PdfCanvas.h"
#include "PdfChecks.h"
#include "PdfWords.h"
#include "TempDir.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/messages/GapMessage.h"
#include "tavimo/pdf/PdfLayout.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/ParticipantType.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <map>

namespace {

// Exports small rooms to PDF files in temporary folders and reads them back with command line
// tools, whose exit code and output run() returns in this struct. The helpers plans(), mia() and
// gaps() supply the room, the user and placeholder entries, so no chat engine is needed. The tests
// near the end write no file: they call the layout functions directly, with a canvas and a small
// pool of their own where those are needed. Tests share constants and helpers but no changing
// state; initTestCase runs first and stops the class if a tool is absent.
struct Run {
    // Stays -1 for a program that did not start, crashed or ran out of time, so a check for 0
    // fails in those cases.
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end. Error output is merged into the normal output, so a failed check can
// print what the tool complained about. An empty folder leaves the program in the test's own
// working directory.
Run run(const QString& program, const QStringList& arguments, const QString& folder = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false if the program could not be started, not just after two minutes.
    if (!process.waitForFinished(120'000)) {
        return {};
    }
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

// A file that cannot be read gives empty content, which fails the patterns its callers match
// against it.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RoomSnapshot plans() {
    RoomSnapshot room;
    room.roomId = QStringLiteral("room-7");
    room.subject = QStringLiteral("Plans");
    return room;
}

UserSnapshot mia() {
    UserSnapshot user;
    user.contactId = QStringLiteral("me@example.org");
    user.firstName = QStringLiteral("Mia");
    user.lastName = QStringLiteral("Meyer");
    user.member = {QStringLiteral("Mia Meyer"), QStringLiteral("me@example.org")};
    return user;
}

// Numbers the entries from 1: gaps(3) holds 1, 2 and 3, and gaps(0) is empty. They need no stored
// messages, which makes them a cheap way to fill pages.
std::vector<FilteredEntry> gaps(int count) {
    std::vector<FilteredEntry> entries;
    for (int index = 1; index <= count; ++index) {
        entries.emplace_back(std::make_shared<GapMessage>(GapMessage{std::uint64_t(index)}));
    }
    return entries;
}

// Handed to the export as finished text and compared byte for byte with the attachment taken out
// again, final line break included.
const QByteArray kJson = "{\n    \"subject\": \"Plans\"\n}\n";

} // namespace

class RoomPdfExporterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A failure here keeps the tests from running, so an absent tool shows up once by name.
        // pdftotext is checked in the first test that uses it.
        for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "sha512sum"}) {
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
        }
    }

    // Takes one document through page count, title, syntax, fonts, metadata, attachment and
    // checksum. The two pages are the title page and the one empty content page that the layout
    // gives for no entries.
    void anEmptyRoomGivesTwoPagesTheJsonAndAVerifiedSideFile() {
        vantorel::test::TempDir folder;
        const QString directory = QString::fromStdString(folder.path());
        const QString path = directory + "/report.pdf";
        QVERIFY(RoomPdfExporter::Export({}, plans(), QUrl::fromLocalFile(path), mia(),
                                        FilteringAmount::NothingFiltered, kJson, QDateTime::currentDateTime(),
                                        LayoutConfiguration()));
        const Run info = run("pdfinfo", {path});
        const QString infoText = QString::fromUtf8(info.output);
        QVERIFY2(info.exitCode == 0 && infoText.contains(QRegularExpression("\nPages: +2\n")), info.output.constData());
        QVERIFY2(infoText.contains(QRegularExpression("Title: +Plans\n")), info.output.constData());

        const Run check = run("qpdf", {"--check", path});
        QVERIFY2(check.exitCode == 0, check.output.constData());

        const Run fonts = run("pdffonts", {path});
        QVERIFY(fonts.exitCode == 0);
        // pdffonts prints two heading lines before its rows.
        const QList<QByteArray> rows = fonts.output.split('\n').mid(2);
        int fontCount = 0;
        for (const QByteArray& row : rows) {
            if (!row.trimmed().isEmpty()) {
                ++fontCount;
                // The three yes/no columns are embedded, subset and Unicode map, followed by the
                // object's number and generation. The first must be yes because PDF/A demands
                // embedded fonts; the other two may be either.
                QVERIFY2(QRegularExpression(" yes +(yes|no) +(yes|no) +\\d+ +\\d+$").match(QString::fromLatin1(row)).hasMatch(),
                         row.constData());
                // Searched for within the row, since a subset font carries a tag of letters and a
                // plus sign before its name.
                QVERIFY2(row.contains("DejaVuSans"), row.constData());
            }
        }
        // Without this a document with no fonts at all would pass the loop.
        QVERIFY(fontCount > 0);

        const Run meta = run("pdfinfo", {"-meta", path});
        // Part 3 is the PDF/A part that allows embedded files of any type, such as the JSON;
        // conformance B is its basic level.
        QVERIFY2(meta.output.contains("pdfaid:part=\"3\"") && meta.output.contains("pdfaid:conformance=\"B\""),
                 meta.output.constData());

        const Run attachment = run("qpdf", {"--show-attachment=machine_readable.json", path});
        QCOMPARE(attachment.output, kJson);
        const Run listing = run("qpdf", {"--json", "--json-key=qpdf", path});
        // Embedding alone does not make an associated file: the file needs a stated relationship
        // and an /AF array that refers to it. The whole listing is searched, so these checks do
        // not tell which object holds the keys.
        QVERIFY2(listing.output.contains("\"/AFRelationship\": \"/Data\""), "no associated-file relationship");
        QVERIFY2(listing.output.contains("\"/AF\": ["), "no associated-files array");

        const QByteArray side = contentOf(path + ".sha512");
        // SHA-512 has 64 bytes, so 128 hex digits. The space and asterisk before the name are
        // sha512sum's mark for binary mode.
        QVERIFY2(QRegularExpression("^[0-9a-f]{128} \\*report\\.pdf$").match(QString::fromUtf8(side)).hasMatch(),
                 side.constData());
        // The side file names the PDF without a folder, so the tool has to run in the directory
        // that holds both.
        const Run verified = run("sha512sum", {"-c", "report.pdf.sha512"}, directory);
        QVERIFY2(verified.exitCode == 0, verified.output.constData());
    }

    // The document information and the XMP name the export time the caller took, however long
    // before painting began it was.
    void theDocumentAndItsXmpNameTheOneExportTime() {
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/report.pdf";
        // A fixed time in the past, so a time read from the clock while painting would differ. It
        // has no milliseconds, which would be lost in text of whole seconds.
        const QDateTime exportTime(QDate(2024, 3, 5), QTime(12, 0, 7));
        QVERIFY(RoomPdfExporter::Export(gaps(3), plans(), QUrl::fromLocalFile(path), mia(),
                                        FilteringAmount::FilteredWithGap, kJson, exportTime, LayoutConfiguration()));
        const Run info = run("pdfinfo", {"-isodates", path});
        const auto created = QRegularExpression("\nCreationDate: +(\\S+)\n").match(QString::fromUtf8(info.output));
        QVERIFY2(created.hasMatch(), info.output.constData());
        // QDateTime compares moments, so the two may be written with different offsets from UTC
        // and still be equal.
        QCOMPARE(QDateTime::fromString(created.captured(1), Qt::ISODate), exportTime);
        const Run meta = run("pdfinfo", {"-meta", path});
        const auto xmp = QRegularExpression("xmp:CreateDate=\"([^\"]+)\"").match(QString::fromUtf8(meta.output));
        QVERIFY2(xmp.hasMatch(), meta.output.constData());
        QCOMPARE(QDateTime::fromString(xmp.captured(1), Qt::ISODate), exportTime);
        const Run check = run("qpdf", {"--check", path});
        QVERIFY2(check.exitCode == 0, check.output.constData());
    }

    // PDF/A-1 has no associated files, and Debian packages only a PDF/A-1b validator: the
    // document's PDF/A-1b copy must pass it.
    void aCopyWithoutTheAssociatedFileIsValidPdfA1b() {
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/report.pdf";
        // Twice the entries of the footer test, which already needs three pages or more, so the
        // validator sees several content pages.
        QVERIFY(RoomPdfExporter::Export(gaps(120), plans(), QUrl::fromLocalFile(path), mia(),
                                        FilteringAmount::FilteredWithGap, kJson, QDateTime::currentDateTime(),
                                        LayoutConfiguration()));
        // Returns the validator's complaints as text; empty means it had none.
        const QString errors = pdfchecks::preflightA1b(path);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    // Word boxes as pdftotext finds them: page 1 has the number at the right and the date at
    // the left, page 2 the other way round; the content pages carry the file name.
    void footersAlternateAndContentPagesNameTheFile() {
        QVERIFY(!QStandardPaths::findExecutable("pdftotext").isEmpty());
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/report.pdf";
        // The date is fixed because the loop below looks for it as a word; noon keeps it clear of
        // a change of day.
        QVERIFY(RoomPdfExporter::Export(gaps(60), plans(), QUrl::fromLocalFile(path), mia(),
                                        FilteringAmount::FilteredWithGap, kJson,
                                        QDateTime(QDate(2024, 3, 5), QTime(12, 0)), LayoutConfiguration()));
        const Run boxes = run("pdftotext", {"-bbox", path, "-"});
        QVERIFY(boxes.exitCode == 0);
        const QString html = QString::fromUtf8(boxes.output);
        // The lazy match ends at the nearest closing tag, so one match is one page, and the dot
        // has to match line breaks because a page spans many lines.
        const QRegularExpression pagePattern(R"re(<page width="([\d.]+)"[^>]*>(.*?)</page>)re",
                                             QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpression wordPattern(R"re(<word xMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
        int number = 0;
        for (auto pages = pagePattern.globalMatch(html); pages.hasNext();) {
            const auto page = pages.next();
            ++number;
            const double middle = page.captured(1).toDouble() / 2;
            // The pattern yields no negative position, so -1 stands for a word not found on this
            // page.
            double pageWordX = -1;
            double dateX = -1;
            QStringList words;
            for (auto found = wordPattern.globalMatch(page.captured(2)); found.hasNext();) {
                const auto word = found.next();
                words << word.captured(2);
                if (word.captured(2) == "Page") {
                    pageWordX = word.captured(1).toDouble();
                } else if (word.captured(2) == "2024-03-05") {
                    dateX = word.captured(1).toDouble();
                }
            }
            QVERIFY2(pageWordX >= 0 && dateX >= 0, qPrintable(words.join(u' ')));
            const bool even = number % 2 == 0;
            // On page 1 even is false: "Page" must start in the right half and the date in the
            // left. On page 2 both are swapped.
            QCOMPARE(pageWordX < middle, even);
            QCOMPARE(dateX < middle, !even);
            // The title page, number 1, must not carry the file name; the pages after it must.
            QCOMPARE(words.contains("report.pdf"), number > 1);
        }
        // Page 3 is needed to see an odd content page; with two pages the alternation would be
        // tested just once each way.
        QVERIFY(number >= 3);
    }

    // The first page: the subject, the user with their work, the members sorted by name in
    // rows of three then two, each with their SIP id, then the scope and the statistics.
    void theTitlePageNamesTheRoomTheUserAndTheMembersInRows() {
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/report.pdf";
        RoomSnapshot room = plans();
        // Given out of order on purpose: the rows checked below expect Ann, Bob and Cy first and
        // Zoe last.
        for (const auto& [first, last] : {std::pair{"Zoe", "Quinn"}, {"Ann", "Lee"}, {"Bob", "Stone"}, {"Cy", "Ng"}}) {
            room.participants.push_back(std::make_shared<vantorel::Participant>(
                std::string("sip:") + first + "@example.org", first, last, vantorel::TavimoUser,
                std::weak_ptr<vantorel::MessengerImpl>()));
        }
        UserSnapshot user = mia();
        user.department = QStringLiteral("Sales");
        // The user is not in the room's list, so this participant is what brings the fifth member
        // and the SIP id of mia into the grid.
        user.participant = std::make_shared<vantorel::Participant>("sip:mia@example.org", "Mia", "Meyer",
                                                                   vantorel::TavimoUser,
                                                                   std::weak_ptr<vantorel::MessengerImpl>());
        QVERIFY(RoomPdfExporter::Export({}, room, QUrl::fromLocalFile(path), user, FilteringAmount::NothingFiltered,
                                        std::nullopt, QDateTime::currentDateTime(), LayoutConfiguration()));
        const Run text = run("pdftotext", {"-f", "1", "-l", "1", "-bbox", path, "-"});
        const QRegularExpression wordPattern(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
        QStringList words;
        // Keyed by the height of the word on the page, which pdftotext counts from the top, so
        // begin() is the upper row. Ids form one row when their yMin is the same.
        std::map<double, QStringList> ids;
        for (auto found = wordPattern.globalMatch(QString::fromUtf8(text.output)); found.hasNext();) {
            const auto word = found.next();
            words << word.captured(3);
            if (word.captured(3).startsWith("(sip:")) {
                ids[word.captured(2).toDouble()] << word.captured(3);
            }
        }
        // pdftotext lists single words; joined by spaces they can be searched for phrases such as
        // "Mia Meyer".
        const QString all = words.join(u' ');
        for (const char* expected : {"Plans", "Mia Meyer", "Sales", "All messages until export at",
                                     "0 messages with 0 words and 0 characters"}) {
            QVERIFY2(all.contains(QString::fromUtf8(expected)), qPrintable(all));
        }
        // Five members make a row of three and one of two, the same split that
        // memberGridsFillRowsOfThreeThenTwo expects for 5.
        QCOMPARE(ids.size(), std::size_t(2));
        QCOMPARE(ids.begin()->second, (QStringList{"(sip:Ann@example.org)", "(sip:Bob@example.org)",
                                                   "(sip:Cy@example.org)"}));
        QCOMPARE(ids.rbegin()->second, (QStringList{"(sip:mia@example.org)", "(sip:Zoe@example.org)"}));
    }

    // A subject wider than the page wraps onto a second line and ends in an ellipsis there;
    // nothing of the title page comes nearer to the paper's edges than the margin.
    void aLongSubjectWrapsWithinThePage() {
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/report.pdf";
        RoomSnapshot room = plans();
        // Twelve times ten characters offer places to wrap, then 80 letters without a space offer
        // none.
        room.subject = QStringLiteral("Quarterly ").repeated(12) + QString(80, u'x');
        QVERIFY(RoomPdfExporter::Export({}, room, QUrl::fromLocalFile(path), mia(), FilteringAmount::NothingFiltered,
                                        std::nullopt, QDateTime::currentDateTime(), LayoutConfiguration()));
        const QList<pdfwords::Page> pages = pdfwords::pages(path);
        QVERIFY(!pages.isEmpty());
        QStringList words;
        QList<double> subjectRows;
        for (const pdfwords::Word& word : pages.front().words) {
            words << word.text;
            // Words of one line share their top edge, so the distinct tops count the lines that
            // the subject takes.
            if (word.text.startsWith("Quarterly") && !subjectRows.contains(word.box.top())) {
                subjectRows << word.box.top();
            }
        }
        QCOMPARE(subjectRows.size(), 2);
        QVERIFY2(words.join(u' ').contains(QStringLiteral("\u2026")), qPrintable(words.join(u' ')));
        QVERIFY2(words.contains("Mia") && words.contains("Meyer"), qPrintable(words.join(u' ')));
        const QStringList outside = pdfwords::outside({pages.front()}, 30);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
    }

    void withoutJsonNothingIsEmbedded() {
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/plain.pdf";
        // The JSON is optional: std::nullopt in its place asks for a PDF without the attachment.
        QVERIFY(RoomPdfExporter::Export({}, plans(), QUrl::fromLocalFile(path), mia(),
                                        FilteringAmount::NothingFiltered, std::nullopt, QDateTime::currentDateTime(),
                                        LayoutConfiguration()));
        const Run attachments = run("qpdf", {"--list-attachments", path});
        QVERIFY2(!attachments.output.contains("machine_readable.json"), attachments.output.constData());
    }

    void aPercentEncodedNameIsDecodedInTheSideFile() {
        vantorel::test::TempDir folder;
        const QString directory = QString::fromStdString(folder.path());
        // The accents and the # are percent-encoded in a URL, while a space and a # are ordinary
        // in a file name. The side file must hold the name as it is on disk, or the checksum tool
        // would not find the file.
        const QUrl target = QUrl::fromLocalFile(directory + QStringLiteral("/r\u00e9sum\u00e9 #1.pdf"));
        // Guards the test's own premise: without an encoded character there would be nothing to
        // decode.
        QVERIFY(target.toEncoded().contains("%"));
        QVERIFY(RoomPdfExporter::Export({}, plans(), target, mia(), FilteringAmount::NothingFiltered, kJson,
                                        QDateTime::currentDateTime(), LayoutConfiguration()));
        const QString side = QString::fromUtf8(contentOf(target.toLocalFile() + ".sha512"));
        QVERIFY2(side.endsWith(QStringLiteral(" *r\u00e9sum\u00e9 #1.pdf")), qPrintable(side));
    }

    void anUnwritableTargetLeavesNoFilesAndIsReported() {
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/missing/report.pdf";
        // Must be set before the export runs; it also makes the message itself part of what is
        // tested.
        QTest::ignoreMessage(QtCriticalMsg, "Failed to create the PDF file");
        QVERIFY(!RoomPdfExporter::Export({}, plans(), QUrl::fromLocalFile(path), mia(),
                                         FilteringAmount::NothingFiltered, kJson, QDateTime::currentDateTime(),
                                         LayoutConfiguration()));
        QVERIFY(!QFile::exists(path));
        // A checksum file without its PDF would describe nothing, so the failure must come before
        // it is written.
        QVERIFY(!QFile::exists(path + ".sha512"));
    }

    // "rows" holds the members per row from top to bottom. Threes come first, and a remainder is
    // made up with twos, so nobody sits alone unless they are the only member: 4 gives 2 and 2
    // rather than 3 and 1, and 7 gives 3, 2 and 2.
    void memberGridsFillRowsOfThreeThenTwo_data() {
        QTest::addColumn<int>("members");
        QTest::addColumn<std::vector<int>>("rows");
        QTest::newRow("none") << 0 << std::vector<int>{};
        QTest::newRow("1") << 1 << std::vector<int>{1};
        QTest::newRow("2") << 2 << std::vector<int>{2};
        QTest::newRow("3") << 3 << std::vector<int>{3};
        QTest::newRow("4") << 4 << std::vector<int>{2, 2};
        QTest::newRow("5") << 5 << std::vector<int>{3, 2};
        QTest::newRow("7") << 7 << std::vector<int>{3, 2, 2};
        QTest::newRow("9") << 9 << std::vector<int>{3, 3, 3};
    }
    void memberGridsFillRowsOfThreeThenTwo() {
        QFETCH(int, members);
        QFETCH(std::vector<int>, rows);
        QCOMPARE(pdflayout::MemberRows(members), rows);
    }

    void pageBreaksFallBetweenElementsInInputOrder() {
        PdfCanvas canvas;
        // A pool of the test's own with a known size, so the thread count at the end can be
        // compared exactly.
        WorkerPool pool(3);
        const double limit = canvas.context->contentSize().height();
        auto [pages, widest] = pdflayout::ComputeLayout(gaps(200), *canvas.context, pool);
        QCOMPARE(widest, 0.0);
        QVERIFY(pages.size() > 2);
        std::size_t total = 0;
        for (const ExportPage& page : pages) {
            QVERIFY(page.count() > 0);
            // What was laid out fits, apart from the last element's own spacing.
            QVERIFY(page.height() - 4 <= limit);
            total += page.count();
        }
        // The counts of all pages add up to the input, so no entry was dropped at a page break or
        // placed twice.
        QCOMPARE(total, std::size_t(200));
        // Every page but the last was full: one more element would not have fitted.
        const double step = pages.front().height() / double(pages.front().count());
        // Written as index + 1 because size() is unsigned: size() - 1 would wrap round to a huge
        // number for an empty list.
        for (std::size_t index = 0; index + 1 < pages.size(); ++index) {
            // For example, with a limit of 100 and a step of 24, four elements take 96 - 4 = 92
            // and fit, while a fifth would take 120 - 4 = 116, so the break after four is right.
            QVERIFY(pages[index].height() + step - 4 > limit);
        }
        QCOMPARE(pool.maxThreadCount(), 3U);
    }

    // The layout returns a page even for no entries, so code that takes the first page needs no
    // special case; the two-page count of an empty room's export rests on this.
    void anEmptyInputGivesOneEmptyPage() {
        PdfCanvas canvas;
        WorkerPool pool(2);
        auto [pages, widest] = pdflayout::ComputeLayout({}, *canvas.context, pool);
        QCOMPARE(pages.size(), std::size_t(1));
        QCOMPARE(pages.front().count(), std::size_t(0));
        QCOMPARE(widest, 0.0);
    }

    // Gaps stand in the list without being messages, so three of them leave the count at 0. No
    // entry supplies a time either, so both ends of the range stay invalid, and code that shows
    // the range has to expect that.
    void statisticsCountMessagesOnlyAndTakeTheirTimes() {
        PdfCanvas canvas;
        pdflayout::CollectStatistics(gaps(3), *canvas.context);
        QCOMPARE(canvas.context->messageCount, 0);
        QVERIFY(!canvas.context->toTime.isValid());
        QVERIFY(!canvas.context->fromTime.isValid());
    }
};

TAVIMO_TEST_CLASS(RoomPdfExporterTest);
#include "RoomPdfExporterTest.moc"
