// The shared state of a PDF export: its texts by the variant's formats, fonts by kind, and the
// page rectangles on the writer's default page.

#include "PdfCanvas.h"
#include "support/TestRegistry.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QtTest>

// Each test builds its own PdfCanvas and changes the public fields of its context directly, so no
// counts or times carry over from one test to the next. Expected times with an offset assume a
// local zone that is at UTC in early March and an hour ahead in July.
class LayoutContextTest : public QObject {
    Q_OBJECT
private slots:
    // A default-constructed configuration is enough here, without a canvas. The options value 15
    // has the four lowest bits set. The placeholders matter as much as the words, since the
    // context fills them by number.
    void theDefaultsAreTheVariantsTexts() {
        const LayoutConfiguration defaults;
        QCOMPARE(defaults.options, 15u);
        QVERIFY(defaults.accessRights.isEmpty());
        QCOMPARE(defaults.pageNumberFormat, QStringLiteral("Page %1 af %2"));
        QCOMPARE(defaults.gapFormat, QStringLiteral("%1 message%2 not included"));
        QCOMPARE(defaults.notVisibleFormat, QStringLiteral("<Message not visible before %1>"));
        QCOMPARE(defaults.replyFormat, QStringLiteral("In response to %1's message at %2"));
        QCOMPARE(defaults.headerHeight, 48.0);
        QCOMPARE(defaults.footerHeight, 24.0);
        QCOMPARE(defaults.pageMargin, 36.0);
        QCOMPARE(defaults.imageResolution, 300.0);
    }

    // The format's second placeholder takes the plural ending, which is empty for 0 and 1 and "s"
    // from 2 on. The last row is the largest 64-bit unsigned number: a count passed through a
    // signed type would come out as -1.
    void gapTextIsSingularForNoneAndOne_data() {
        QTest::addColumn<quint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << quint64(0) << "0 message not included";
        QTest::newRow("1") << quint64(1) << "1 message not included";
        QTest::newRow("2") << quint64(2) << "2 messages not included";
        QTest::newRow("huge") << quint64(18446744073709551615ull) << "18446744073709551615 messages not included";
    }
    void gapTextIsSingularForNoneAndOne() {
        QFETCH(quint64, count);
        QFETCH(QString, text);
        PdfCanvas canvas;
        QCOMPARE(canvas.context->gapText(count), text);
    }

    // The amount travels as a plain int so that rows can hold values outside the named ones. Both
    // 3 and -1 must give a question mark rather than one of the range texts.
    void scopeTextFollowsTheFilteringAmount_data() {
        QTest::addColumn<int>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("left out without gaps")
            << 1 << "Messages from 2024-03-01T09:00:00+00:00 to 2024-03-02T10:00:00+00:00";
        QTest::newRow("gaps") << 2 << "Filtered messages between 2024-03-01T09:00:00+00:00 and "
                                      "2024-03-02T10:00:00+00:00";
        QTest::newRow("unknown") << 3 << "?";
        QTest::newRow("negative") << -1 << "?";
    }
    void scopeTextFollowsTheFilteringAmount() {
        QFETCH(int, amount);
        QFETCH(QString, text);
        PdfCanvas canvas(static_cast<FilteringAmount>(amount));
        // As the statistics take them from entries oldest first: the first message's time is
        // toTime, the last one's fromTime. The range reads oldest to newest.
        canvas.context->fromTime = QDateTime(QDate(2024, 3, 2), QTime(10, 0));
        canvas.context->toTime = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        QCOMPARE(canvas.context->scopeText(), text);
    }

    // The expected text is built with the same formatter instead of a fixed string, so this test
    // doesn't depend on the zone's offset. The export time is handed to the canvas, and fromTime
    // and toTime are left unset.
    void scopeOfAnUnfilteredExportShowsTheExportTime() {
        PdfCanvas canvas(FilteringAmount::NothingFiltered, QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        QCOMPARE(canvas.context->scopeText(),
                 "All messages until export at " +
                     desktophelpers::FormatIsoDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0))));
    }

    void pageTextsUseTheNumberAndTheExportDate() {
        PdfCanvas canvas;
        // The page count is set by hand and no page is drawn. The number text and the parity both
        // follow pageNumber at the time of the call, so changing it from 1 to 2 turns the same
        // context from odd to even.
        canvas.context->pageCount = 7;
        canvas.context->pageNumber = 1;
        QCOMPARE(canvas.context->pageNumberText(), QStringLiteral("Page 1 af 7"));
        QVERIFY(!canvas.context->isEvenPage());
        canvas.context->pageNumber = 2;
        QVERIFY(canvas.context->isEvenPage());
        // No export time is passed to this canvas, so the date is PdfCanvas's own default.
        QCOMPARE(canvas.context->exportDateText(), QStringLiteral("2024-03-05"));
        canvas.context->messageCount = 3;
        canvas.context->wordCount = 12;
        canvas.context->characterCount = 61;
        QCOMPARE(canvas.context->statisticsText(), QStringLiteral("3 messages with 12 words and 61 characters"));
        // A summer date, so the offset is +01:00 where the March dates have +00:00: it is worked
        // out for the given moment, not for the time of the export.
        QCOMPARE(canvas.context->notVisibleText(QDateTime(QDate(2024, 7, 1), QTime(8, 30))),
                 QStringLiteral("<Message not visible before 2024-07-01T08:30:00+01:00>"));
        QCOMPARE(canvas.context->notReadByLabel(), QStringLiteral("Not read by:"));
        // Without a message to refer to, the text is empty rather than the reply format with
        // blanks in it.
        QVERIFY(canvas.context->replyText(nullptr).isEmpty());
    }

    // Kind 7 has no size of its own and falls back to the normal 9 pixels.
    void fontsTakeTheKindsPixelSize_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("normal") << 0 << 9;
        QTest::newRow("small") << 1 << 7;
        QTest::newRow("large") << 2 << 24;
        QTest::newRow("title") << 3 << 36;
        QTest::newRow("unknown") << 7 << 9;
    }
    void fontsTakeTheKindsPixelSize() {
        QFETCH(int, kind);
        QFETCH(int, pixelSize);
        PdfCanvas canvas;
        QCOMPARE(canvas.context->font(static_cast<FontKind>(kind)).pixelSize(), pixelSize);
    }

    // The gap is the font's height times the golden ratio and stands only between texts: one text
    // has none and two have one. An empty row is 0 wide, not one gap less than nothing.
    void rowWidthAddsAGoldenGapBetweenNeighbours() {
        PdfCanvas canvas;
        const QFontMetricsF metrics = canvas.context->fontMetrics(FontKind::Small);
        const double one = canvas.context->textRowWidth({"sender"}, FontKind::Small);
        QCOMPARE(one, metrics.horizontalAdvance("sender"));
        const double two = canvas.context->textRowWidth({"sender", "time"}, FontKind::Small);
        // The sum may be rounded differently depending on the order of its terms, so it is
        // compared with a relative tolerance.
        QVERIFY(qFuzzyCompare(two, one + metrics.horizontalAdvance("time") + metrics.height() * 1.61803398875));
        QCOMPARE(canvas.context->textRowWidth({}, FontKind::Small), 0.0);
    }

    // The three parts may touch but not overlap. On an A4 page of 595 by 842 points, the margins
    // leave 523 by 770 for all of them, and header and footer take 72 of that height.
    void contentLiesBetweenHeaderAndFooterInsideTheMargins() {
        PdfCanvas canvas;
        const QRectF header = canvas.context->headerRect();
        const QRectF footer = canvas.context->footerRect();
        const QRectF content = canvas.context->contentRect();
        QCOMPARE(header.height(), 48.0);
        QCOMPARE(footer.height(), 24.0);
        QVERIFY(content.top() >= header.bottom() && content.bottom() <= footer.top());
        // Printers clip near the paper's edges: nothing is drawn within the margin.
        const QRectF inside = canvas.writer.pageLayout().fullRect(QPageLayout::Point).adjusted(36, 36, -36, -36);
        // A part that lies exactly on the margin's edge still counts as inside, because QRectF
        // includes its borders.
        for (const QRectF& part : {header, content, footer}) {
            QVERIFY2(inside.contains(part), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(part.x())
                                                           .arg(part.y())
                                                           .arg(part.width())
                                                           .arg(part.height())));
        }
        // The content size is narrower than the content rectangle: four fifths of its width at
        // full height, so 500 points would give 400.
        QCOMPARE(canvas.context->contentSize(), QSizeF(content.width() * 0.8, content.height()));
    }
};

TAVIMO_TEST_CLASS(LayoutContextTest);
#include "LayoutContextTest.moc"
