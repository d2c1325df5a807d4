// Pages stack their elements top to bottom with 4 points between them; a gap element says how
// many messages it stands for between two rows of dots and never widens the bubbles.

#include "PdfCanvas.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/GapMessage.h"
#include "tavimo/pdf/ExportGap.h"
#include "tavimo/pdf/ExportPage.h"

#include <QImage>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

// An element of a fixed height that notes where it was drawn.
class Block : public ExportPageElement {
public:
    // The vector belongs to the test and is held by reference, so it must outlive the page that
    // owns the blocks.
    Block(double height, std::vector<QRectF>& drawn) : height_(height), drawn_(drawn) {}
    // Appending keeps the order of the calls as well as the rectangles, so a page that draws its
    // elements out of order fails the comparison too.
    void draw(QPainter*, const QRectF& area, const LayoutContext&) override { drawn_.push_back(area); }
    QSizeF drawSize() const override { return {50, height_}; }
    double minimumWidth() const override { return 50; }

private:
    double height_;
    std::vector<QRectF>& drawn_;
};

} // namespace

// The page tests use Block, whose sizes are fixed, so their numbers don't depend on fonts. The gap
// tests measure with the context's own font metrics or look at pixels.
class ExportPageTest : public QObject {
    Q_OBJECT
private slots:
    // Each element adds its own height plus 4 points, half above it and half below: 10 + 20 + 30 +
    // 3 * 4 = 72. Drawn from y = 200, the first slot ends at 214, so the second block starts at
    // 216. That slot ends at 238 and the third block starts at 240. The blocks get the area's full
    // width of 300, not the 50 they ask for.
    void elementsStackWithTwoPointsAboveEachSlot() {
        PdfCanvas canvas;
        std::vector<QRectF> drawn;
        ExportPage page;
        QCOMPARE(page.height(), 0.0);
        for (double height : {10.0, 20.0, 30.0}) {
            page.add(std::make_unique<Block>(height, drawn));
        }
        QCOMPARE(page.count(), std::size_t(3));
        QCOMPARE(page.height(), 72.0);
        page.draw(&canvas.painter, *canvas.context, QRectF(100, 200, 300, 400));
        QCOMPARE(drawn, (std::vector<QRectF>{QRectF(100, 202, 300, 10), QRectF(100, 216, 300, 20),
                                             QRectF(100, 240, 300, 30)}));
    }

    // Height is checked beside the count because a page that gave its elements away but kept their
    // height would still seem filled. One block of 10 gives 14, and that value has to travel
    // through both the move constructor and the move assignment.
    void aMovedPageLeavesItsSourceEmpty() {
        std::vector<QRectF> drawn;
        ExportPage source;
        source.add(std::make_unique<Block>(10, drawn));
        ExportPage target(std::move(source));
        QCOMPARE(target.count(), std::size_t(1));
        QCOMPARE(target.height(), 14.0);
        QCOMPARE(source.count(), std::size_t(0)); // NOLINT(bugprone-use-after-move): the moved-from state is the point
        QCOMPARE(source.height(), 0.0);
        ExportPage assigned;
        assigned = std::move(target);
        QCOMPARE(assigned.height(), 14.0);
        QCOMPARE(target.height(), 0.0); // NOLINT(bugprone-use-after-move)
    }

    // The minimum width is 0 although the text itself has a width, which drawSize still reports.
    // The height is one line of the normal font plus 24 points for the padding that holds the
    // dots.
    void aGapIsItsTextBetweenPaddingAndNeverWidensBubbles() {
        PdfCanvas canvas;
        const ExportGap gap(std::make_shared<GapMessage>(GapMessage{3}), *canvas.context);
        const QFontMetricsF normal = canvas.context->fontMetrics(FontKind::Normal);
        QCOMPARE(gap.minimumWidth(), 0.0);
        QCOMPARE(gap.drawSize().height(), 24.0 + normal.lineSpacing());
        QCOMPARE(gap.drawSize().width(), normal.horizontalAdvance("3 messages not included"));
    }

    void aGapDrawsGreyDotsAboveAndBelowItsText() {
        LayoutConfiguration settings;
        QImage picture(200, 60, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        PdfCanvas canvas;
        ExportGap gap(std::make_shared<GapMessage>(GapMessage{1}), *canvas.context);
        const QRectF area(0, 10, 200, 40);
        gap.draw(&painter, area, *canvas.context);
        painter.end();
        for (int column : {-1, 0, 1}) {
            // The columns lie 12 apart around the area's middle: x = 88, 100 and 112. The rows are
            // measured from the area's own edges, 9 below its top at y = 19 and 7 above its bottom
            // at y = 43.
            const int x = 100 + 12 * column;
            QCOMPARE(picture.pixelColor(x, 10 + 9).rgb(), QColor(Qt::gray).rgb());
            QCOMPARE(picture.pixelColor(x, 50 - 7).rgb(), QColor(Qt::gray).rgb());
        }
        // Between the dots' columns the rows stay white.
        QCOMPARE(picture.pixelColor(94, 10 + 9).rgb(), QColor(Qt::white).rgb());
    }
};

TAVIMO_TEST_CLASS(ExportPageTest);
#include "ExportPageTest.moc"
