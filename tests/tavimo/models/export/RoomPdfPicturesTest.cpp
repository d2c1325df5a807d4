// The exported PDF as a reader sees it, drawn by pdftoppm and compared with reference pictures
// (support/Screenshot.h; TAVIMO_UPDATE_SCREENSHOTS=1 writes them): page breaks fall between
// elements in input order and an element taller than a page stands alone, with footers that
// alternate; the title page's member grids of 1 to 7 members; the bubbles' colours and sides,
// the reply header and a skin-toned emoji drawn as one picture; right-to-left messages; a
// markdown message's lists, table, rule and strike-through, and a table continued between its
// rows. Colours are also checked at known places, so that a failure says what is wrong.

#include "PdfCanvas.h"
#include "PdfPictures.h"
#include "PdfWords.h"
#include "SdkChat.h"
#include "TempDir.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/ParticipantType.h"
#include "support/Screenshot.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/messages/GapMessage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <functional>

using messagestest::kAnn;
using messagestest::kMe;
using messagestest::SdkChat;

namespace {

constexpr int kUndecryptableType = 7;
const QColor kOwn(98, 220, 250);
const QDateTime kExportTime(QDate(2024, 3, 5), QTime(12, 0));
// 09:00 on the export's day.
constexpr std::int64_t kMorning = 1'709'629'200'000;

void addGaps(std::vector<FilteredEntry>& entries, int from, int to) {
    for (int count = from; count <= to; ++count) {
        entries.emplace_back(std::make_shared<GapMessage>(GapMessage{std::uint64_t(count)}));
    }
}

std::shared_ptr<vantorel::Participant> person(const QString& first, const QString& last) {
    return std::make_shared<vantorel::Participant>(
        "sip:" + first.toLower().toStdString() + "@example.org", first.toStdString(), last.toStdString(),
        vantorel::TavimoUser, std::weak_ptr<vantorel::MessengerImpl>());
}

UserSnapshot mia() {
    UserSnapshot user;
    user.contactId = QString::fromStdString(kMe);
    user.firstName = QStringLiteral("Mia");
    user.lastName = QStringLiteral("Meyer");
    user.participant = person(user.firstName, user.lastName);
    return user;
}

RoomSnapshot plans() {
    RoomSnapshot room;
    room.roomId = QStringLiteral("r1");
    room.subject = QStringLiteral("Plans");
    return room;
}

// The export written into the folder at the fixed export time; empty when it failed.
QString exported(const vantorel::test::TempDir& folder, std::vector<FilteredEntry> entries,
                 const RoomSnapshot& room) {
    const QString path = QString::fromStdString(folder.path()) + "/plans.pdf";
    return RoomPdfExporter::Export(std::move(entries), room, QUrl::fromLocalFile(path), mia(),
                                   FilteringAmount::FilteredWithoutGap, std::nullopt, kExportTime,
                                   LayoutConfiguration())
               ? path
               : QString();
}

int pageCount(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    info.waitForFinished(60'000);
    const auto match =
        QRegularExpression(QStringLiteral("\nPages: +(\\d+)\n")).match(info.readAllStandardOutput());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool near(const QColor& pixel, const QColor& expected) {
    return std::abs(pixel.red() - expected.red()) <= 2 && std::abs(pixel.green() - expected.green()) <= 2 &&
           std::abs(pixel.blue() - expected.blue()) <= 2;
}

// The rows of the picture whose pixel in the column passes the check.
QList<int> rowsWhere(const QImage& picture, int column, const std::function<bool(const QColor&)>& check) {
    QList<int> rows;
    for (int y = 0; y < picture.height(); ++y) {
        if (check(picture.pixelColor(column, y))) {
            rows << y;
        }
    }
    return rows;
}

} // namespace

class RoomPdfPicturesTest : public QObject {
    Q_OBJECT
private slots:
    // Eighteen gaps fill a page and two begin the next; the message of 70 lines that follows is
    // taller than a page: it begins below them and continues on the next page, cut between
    // lines, and the two gaps after it follow it there. Every line is shown once, in order, and
    // nothing comes nearer to the paper's edges than the margin. Each page's footer has the
    // page number on the other side.
    void pageBreaksKeepTheInputOrderAndALongMessageContinues() {
        SdkChat chat;
        QStringList lines;
        for (int line = 1; line <= 70; ++line) {
            lines << QStringLiteral("Line %1 of the long message").arg(line);
        }
        std::vector<FilteredEntry> entries;
        addGaps(entries, 1, 20);
        entries.emplace_back(
            chat.message({.id = "long", .content = lines.join(u'\n').toStdString(), .sent = kMorning}));
        addGaps(entries, 21, 22);
        vantorel::test::TempDir folder;
        const QString path = exported(folder, std::move(entries), plans());
        QVERIFY(!path.isEmpty());
        QCOMPARE(pageCount(path), 4);
        const QList<pdfwords::Page> pages = pdfwords::pages(path);
        const QStringList outside = pdfwords::outside(pages, 30);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
        QList<int> numbers;
        QList<int> pagesOfLines;
        for (const pdfwords::Page& page : pages) {
            for (qsizetype index = 0; index + 1 < page.words.size(); ++index) {
                if (page.words[index].text == "Line") {
                    numbers << page.words[index + 1].text.toInt();
                    pagesOfLines << page.words[index].page;
                }
            }
        }
        QList<int> expected;
        for (int line = 1; line <= 70; ++line) {
            expected << line;
        }
        QCOMPARE(numbers, expected);
        QCOMPARE(pagesOfLines.front(), 3);
        QCOMPARE(pagesOfLines.back(), 4);
        QList<QImage> pictures;
        for (int number = 2; number <= 4; ++number) {
            pictures << pdfpictures::page(path, number, 40);
            QVERIFY(!pictures.back().isNull());
        }
        const QString difference = screenshot::compareWithReference(pdfpictures::sideBySide(pictures),
                                                                    QStringLiteral("pdf-page-breaks"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The strip of the title page that holds the member grid, for each size of room, one below
    // the other: 1 alone, 2 side by side, 3 in one row, 4 as 2 + 2, 5 as 3 + 2, 7 as 3 + 2 + 2.
    void memberGridsOfOneToSevenMembers() {
        const QStringList names{"Ann Lee", "Bob Stone", "Cy Ng", "Dan Moss", "Eve Park", "Fay Ruiz"};
        PdfCanvas canvas;
        const QRectF content = canvas.context->contentRect();
        constexpr int kResolution = 100;
        QList<QImage> grids;
        for (const int members : {1, 2, 3, 4, 5, 7}) {
            RoomSnapshot room = plans();
            for (const QString& name : names.mid(0, members - 1)) {
                room.participants.push_back(person(name.section(u' ', 0, 0), name.section(u' ', 1)));
            }
            vantorel::test::TempDir folder;
            const QString path = exported(folder, {}, room);
            QVERIFY(!path.isEmpty());
            const QImage title = pdfpictures::page(path, 1, kResolution);
            QVERIFY(!title.isNull());
            // The grid's own strip, rows of 25 points, from the lower block's top.
            const QRectF strip(content.left(), content.top() + 0.375 * content.height() - 2, content.width(),
                               (members + 2) / 3.0 * 25 + 2);
            grids << title.copy(pdfpictures::pixels(strip, kResolution));
        }
        const QString difference =
            screenshot::compareWithReference(pdfpictures::stacked(grids), QStringLiteral("pdf-member-grids"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Ann's message in grey at the left, the user's own in light blue flush with the right edge
    // of the content with a skin-toned thumbs-up, a message that could not be decrypted in red,
    // and the user's reply to Ann with its reference in the header.
    void bubblesShowSenderDecryptionAndEmoji() {
        SdkChat chat;
        std::vector<FilteredEntry> entries;
        entries.emplace_back(
            chat.message({.id = "m1", .content = "Shall we meet on Friday at ten?", .sent = kMorning}));
        entries.emplace_back(chat.message({.id = "m2",
                                           .userId = kMe,
                                           .content = "Friday at ten works \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                           .sent = kMorning + 60'000}));
        entries.emplace_back(chat.message({.id = "m3",
                                           .userId = kAnn,
                                           .content = "secret",
                                           .type = kUndecryptableType,
                                           .sent = kMorning + 120'000}));
        chat.storeMessage({.id = "m4", .userId = kMe, .content = "See you then", .sent = kMorning + 180'000});
        chat.setColumn("m4", "replyid", std::string("m1"));
        entries.emplace_back(chat.load("m4"));
        RoomSnapshot room = plans();
        room.sdkRoom = chat.room();
        vantorel::test::TempDir folder;
        const QString path = exported(folder, std::move(entries), room);
        QVERIFY(!path.isEmpty());
        constexpr int kResolution = 100;
        const QImage page = pdfpictures::page(path, 2, kResolution);
        QVERIFY(!page.isNull());

        PdfCanvas canvas;
        const QRectF content = canvas.context->contentRect();
        const int left = pdfpictures::pixels(QRectF(content.left() + 2, 0, 1, 1), kResolution).left();
        const int right = pdfpictures::pixels(QRectF(content.right() - 2, 0, 1, 1), kResolution).left();
        const auto is = [](const QColor& colour) {
            return [colour](const QColor& pixel) { return near(pixel, colour); };
        };
        const QList<int> own = rowsWhere(page, right, is(kOwn));
        const QList<int> grey = rowsWhere(page, left, is(QColor(Qt::lightGray)));
        const QList<int> red = rowsWhere(page, left, is(QColor(Qt::red)));
        QVERIFY(!own.isEmpty() && !grey.isEmpty() && !red.isEmpty());
        // In input order down the page: grey, own, red, own.
        QVERIFY(grey.front() < own.front() && own.front() < red.front() && red.back() < own.back());
        // Own bubbles leave the left edge white, the others the right edge.
        QVERIFY(rowsWhere(page, left, is(kOwn)).isEmpty());
        for (const int row : own) {
            QVERIFY(near(page.pixelColor(left, row), Qt::white));
        }
        for (const int row : grey + red) {
            QVERIFY(near(page.pixelColor(right, row), Qt::white));
        }
        // The thumbs-up in the first own bubble: skin-tone pixels, which neither the bubble nor
        // the text has.
        int warm = 0;
        for (int y = own.front(); y < red.front(); ++y) {
            for (int x = page.width() / 2; x < right; ++x) {
                const QColor pixel = page.pixelColor(x, y);
                warm += pixel.red() > pixel.blue() + 40 && pixel.red() > 100 ? 1 : 0;
            }
        }
        QVERIFY2(warm > 20, qPrintable(QString::number(warm)));

        const QRect top = pdfpictures::pixels(
            QRectF(content.left() - 8, content.top() - 8, content.width() + 16, 220), kResolution);
        const QString difference =
            screenshot::compareWithReference(page.copy(top), QStringLiteral("pdf-bubbles"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Ann's short Hebrew message stands in its grey bubble at the left, the user's own Arabic one
    // in the blue bubble at the right, both on the page; Dana, whose name is Hebrew, reacted to
    // Ann's message, and her line still reads "<name> reacted with <emoji>" from left to right.
    void rightToLeftMessagesStandInTheirBubbles() {
        SdkChat chat;
        chat.person("dana", "\u05d3\u05e0\u05d4", "\u05db\u05d4\u05df");
        std::vector<FilteredEntry> entries;
        chat.storeMessage({.id = "m1",
                           .content = "\u05e9\u05dc\u05d5\u05dd \u05dc\u05db\u05d5\u05dc\u05dd",
                           .sent = kMorning});
        chat.react("m1", "dana@example.org", "\U0001F44D", kMorning + 30'000);
        entries.emplace_back(chat.load("m1"));
        entries.emplace_back(chat.message({.id = "m2",
                                           .userId = kMe,
                                           .content = "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u062c\u0645\u064a\u0639",
                                           .sent = kMorning + 60'000}));
        vantorel::test::TempDir folder;
        const QString path = exported(folder, std::move(entries), plans());
        QVERIFY(!path.isEmpty());
        const QList<pdfwords::Page> pages = pdfwords::pages(path);
        QCOMPARE(pages.size(), 2);
        const QStringList outside = pdfwords::outside(pages, 30);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
        const double middle = pages[1].size.width() / 2;
        const auto inScript = [](const QString& word, char16_t from, char16_t to) {
            return std::ranges::any_of(word, [&](QChar letter) { return letter >= from && letter <= to; });
        };
        int hebrew = 0;
        int arabic = 0;
        QRectF name;
        QRectF reacted;
        for (const pdfwords::Word& word : pages[1].words) {
            if (inScript(word.text, 0x0590, 0x05ff)) {
                ++hebrew;
                QVERIFY2(word.box.right() < middle, qPrintable(word.text));
                name = word.text.contains(u'\u05d3') ? word.box : name;
            } else if (inScript(word.text, 0x0600, 0x06ff) || inScript(word.text, 0xfb50, 0xfeff)) {
                ++arabic;
                QVERIFY2(word.box.left() > middle, qPrintable(word.text));
            } else if (word.text == "reacted") {
                reacted = word.box;
            }
        }
        // The text tool may cut right-to-left words into letters: it is enough that there are some.
        QVERIFY(hebrew > 0 && arabic > 0);
        QVERIFY(!name.isNull() && !reacted.isNull());
        QVERIFY(qAbs(name.center().y() - reacted.center().y()) < 2 && name.right() < reacted.left());

        constexpr int kResolution = 100;
        const QImage page = pdfpictures::page(path, 2, kResolution);
        QVERIFY(!page.isNull());
        PdfCanvas canvas;
        const QRectF content = canvas.context->contentRect();
        const QRect top = pdfpictures::pixels(
            QRectF(content.left() - 8, content.top() - 8, content.width() + 16, 120), kResolution);
        const QString difference =
            screenshot::compareWithReference(page.copy(top), QStringLiteral("pdf-right-to-left"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A markdown message keeps its form: bullets and numbers before their items, a table's cells
    // in their rows and columns, a rule, and a strike-through over its own words only.
    void markdownKeepsListsTablesRulesAndStrikeThrough() {
        SdkChat chat;
        std::vector<FilteredEntry> entries;
        entries.emplace_back(chat.message({.id = "md",
                                           .content = "Agenda\n\n- one point\n- second point\n\n"
                                                      "1. opening\n2. closing\n\n---\n\n"
                                                      "| Fruit | Colour |\n| --- | --- |\n"
                                                      "| apple | green |\n| cherry | red |\n\n"
                                                      "~~gone~~ kept ~~away~~",
                                           .sent = kMorning,
                                           .format = 2}));
        vantorel::test::TempDir folder;
        const QString path = exported(folder, std::move(entries), plans());
        QVERIFY(!path.isEmpty());
        const QList<pdfwords::Page> pages = pdfwords::pages(path);
        QCOMPARE(pages.size(), 2);
        QHash<QString, QRectF> boxes;
        for (const pdfwords::Word& word : pages[1].words) {
            boxes.insert(word.text, word.box);
        }
        const QStringList wanted{"\u2022", "one",   "1.",     "opening", "2.",   "closing", "Fruit", "Colour",
                                 "apple",  "green", "cherry", "red",     "gone", "kept",    "away"};
        for (const QString& word : wanted) {
            QVERIFY2(boxes.contains(word), qPrintable(QStringList(boxes.keys()).join(u' ')));
        }
        QVERIFY(boxes["\u2022"].right() < boxes["one"].left());
        QVERIFY(boxes["1."].right() < boxes["opening"].left() && boxes["2."].top() > boxes["1."].bottom());
        // Columns side by side, rows one below the other.
        QVERIFY(boxes["Colour"].left() > boxes["Fruit"].right());
        QVERIFY(qAbs(boxes["green"].left() - boxes["Colour"].left()) < 1);
        QVERIFY(boxes["apple"].top() > boxes["Fruit"].bottom() &&
                boxes["cherry"].top() > boxes["apple"].bottom());

        constexpr int kResolution = 200;
        const QImage page = pdfpictures::page(path, 2, kResolution);
        QVERIFY(!page.isNull());
        // A strike-through is a pixel row dark across the word's middle (its box holds the
        // letters' side bearings, which the line does not cross).
        const auto struck = [&](const QRectF& word) {
            const QRect area = pdfpictures::pixels(
                word.adjusted(word.width() * 0.15, 0, -word.width() * 0.15, 0), kResolution);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                int dark = 0;
                for (int x = area.left(); x <= area.right(); ++x) {
                    dark += qGray(page.pixel(x, y)) < 150 ? 1 : 0;
                }
                if (dark >= area.width() * 0.9) {
                    return true;
                }
            }
            return false;
        };
        QVERIFY(struck(boxes["gone"]) && struck(boxes["away"]));
        QVERIFY(!struck(boxes["kept"]));
        PdfCanvas canvas;
        const QRectF content = canvas.context->contentRect();
        const QRect top = pdfpictures::pixels(
            QRectF(content.left() - 8, content.top() - 8, content.width() * 0.8 + 16, 260), kResolution / 2);
        const QImage half = pdfpictures::page(path, 2, kResolution / 2);
        const QString difference =
            screenshot::compareWithReference(half.copy(top), QStringLiteral("pdf-markdown"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A table taller than a page continues on the next page between two of its rows: every
    // row is shown once, in order, with both of its cells, and nothing runs off the page.
    void aTableTallerThanAPageContinuesBetweenItsRows() {
        SdkChat chat;
        std::string table = "| Row | Value |\n| --- | --- |\n";
        for (int row = 1; row <= 90; ++row) {
            table += "| row" + std::to_string(row) + " | value" + std::to_string(row) + " |\n";
        }
        std::vector<FilteredEntry> entries;
        entries.emplace_back(chat.message({.id = "table", .content = table, .sent = kMorning, .format = 2}));
        vantorel::test::TempDir folder;
        const QString path = exported(folder, std::move(entries), plans());
        QVERIFY(!path.isEmpty());
        const QList<pdfwords::Page> pages = pdfwords::pages(path);
        QVERIFY(pages.size() > 2);
        const QStringList outside = pdfwords::outside(pages, 30);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
        QList<int> rows;
        const QRegularExpression cell(QStringLiteral("^(row|value)(\\d+)$"));
        QHash<int, QPair<int, double>> rowPlace;
        for (const pdfwords::Page& page : pages) {
            for (const pdfwords::Word& word : page.words) {
                const auto match = cell.match(word.text);
                if (!match.hasMatch()) {
                    continue;
                }
                const int number = match.captured(2).toInt();
                if (match.captured(1) == u"row") {
                    rows << number;
                    rowPlace.insert(number, {word.page, word.box.center().y()});
                } else {
                    QVERIFY2(rowPlace.value(number) == qMakePair(word.page, word.box.center().y()),
                             qPrintable(word.text));
                }
            }
        }
        QList<int> expected;
        for (int row = 1; row <= 90; ++row) {
            expected << row;
        }
        QCOMPARE(rows, expected);
    }
    void cleanupTestCase() {
        // The element pool's threads end while the application still stands, which frees
        // their font caches with the fallback fonts they looked up.
        RoomPdfExporter::elementPool().waitForDone();
    }
};

TAVIMO_TEST_CLASS(RoomPdfPicturesTest);
#include "RoomPdfPicturesTest.moc"
