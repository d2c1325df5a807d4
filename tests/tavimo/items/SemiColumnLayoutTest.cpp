/*
 * Checks where SemiColumnLayout puts its children and how large it reports itself. A helper turns
 * a list of child sizes into a small QML document, creates it in an engine of its own and reads
 * back the rectangle of each child. The table test compares these rectangles and the implicit size
 * with worked numbers, with the spacing fixed at 4. Two further tests cover the change signals and
 * a column count of zero.
 */
#include "support/TestRegistry.h"
#include "tavimo/items/SemiColumnLayout.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A layout made by QML with children of the given sizes (implicit sizes, as pictures have).
struct Layout {
    Layout(double maxWidth, int columns, const QList<QSizeF>& childSizes) {
        QString children;
        for (const QSizeF& size : childSizes) {
            children += QStringLiteral("Item { implicitWidth: %1; implicitHeight: %2 }\n")
                            .arg(size.width())
                            .arg(size.height());
        }
        // The component is needed just for the creation and may go out of scope; the engine, on
        // which the created item still depends, is a member. The child text goes in last, with its
        // own placeholders already filled.
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Tavimo\n"
                                         "SemiColumnLayout { maxWidth: %1; columns: %2; spacing: 4\n%3}")
                              .arg(maxWidth)
                              .arg(columns)
                              .arg(children)
                              .toUtf8(),
                          QUrl());
        item.reset(qobject_cast<SemiColumnLayout*>(component.create()));
        if (!item) {
            qWarning() << component.errors();
        }
    }

    // Rectangles come in the order in which the children were declared, not by position, so a
    // child that the layout moves to the end keeps its index here. The item must exist. No event
    // loop runs between creation and this call, so the placing must be done by then.
    QList<QRectF> geometry() const {
        QList<QRectF> rects;
        for (const QQuickItem* child : item->childItems()) {
            rects << QRectF(child->position(), child->size());
        }
        return rects;
    }

    // Declared before the item, so that it is destroyed after it.
    QQmlEngine engine;
    std::unique_ptr<SemiColumnLayout> item;
};

} // namespace

class SemiColumnLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void childrenArePlacedInColumns_data() {
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QSizeF>>("children");
        QTest::addColumn<QList<QRectF>>("placed");
        QTest::addColumn<QSizeF>("implicitSize");

        QTest::newRow("no children") << 300.0 << 1 << QList<QSizeF>{} << QList<QRectF>{} << QSizeF(0, 0);
        // Half size fits the 300 wide column: 600 x 400 becomes 300 x 200. The second picture
        // starts at 200 + 4 = 204, and the height is 204 + 200 = 404.
        QTest::newRow("pictures one below the other")
            << 300.0 << 1 << QList<QSizeF>{{600, 400}, {600, 400}}
            << QList<QRectF>{{0, 0, 300, 200}, {0, 204, 300, 200}} << QSizeF(300, 404);
        // Each column gets (604 - 4) / 2 = 300, so the second starts at x = 304.
        QTest::newRow("pictures side by side in two columns")
            << 604.0 << 2 << QList<QSizeF>{{600, 400}, {600, 400}}
            << QList<QRectF>{{0, 0, 300, 200}, {304, 0, 300, 200}} << QSizeF(604, 200);
        // An upright picture is held to a height of 300, which makes 200 x 400 into 150 x 300. Two
        // share a row although 150 + 4 + 150 = 304 exceeds maxWidth, and the implicit width is 2 *
        // (150 + 4) = 308.
        QTest::newRow("upright pictures in rows")
            << 300.0 << 1 << QList<QSizeF>{{200, 400}, {200, 400}, {200, 400}}
            << QList<QRectF>{{0, 0, 150, 300}, {154, 0, 150, 300}, {0, 304, 150, 300}} << QSizeF(308, 604);
        QTest::newRow("a row spreads into the next column")
            << 604.0 << 2 << QList<QSizeF>{{200, 400}, {200, 400}, {200, 400}}
            << QList<QRectF>{{0, 0, 150, 300}, {154, 0, 150, 300}, {308, 0, 150, 300}} << QSizeF(462, 300);
        // The 1000 x 100 child is declared first but expected below the picture, at 200 + 4; its
        // width is cut to 300 while its height stays 100.
        QTest::newRow("wide items come last at their own height")
            << 300.0 << 1 << QList<QSizeF>{{1000, 100}, {600, 400}}
            << QList<QRectF>{{0, 204, 300, 100}, {0, 0, 300, 200}} << QSizeF(300, 304);
        // The second column starts at 150 + 4 + 4 = 158 instead of 304.
        QTest::newRow("a narrow column closes its gap")
            << 604.0 << 2 << QList<QSizeF>{{200, 400}, {600, 400}}
            << QList<QRectF>{{0, 0, 150, 300}, {158, 0, 300, 200}} << QSizeF(458, 300);
        // The empty child adds no spacing either: the picture still starts at y = 0.
        QTest::newRow("a child of no size is not placed")
            << 300.0 << 1 << QList<QSizeF>{{0, 0}, {600, 400}}
            << QList<QRectF>{{0, 0, 0, 0}, {0, 0, 300, 200}} << QSizeF(300, 200);
    }

    void childrenArePlacedInColumns() {
        QFETCH(double, maxWidth);
        QFETCH(int, columns);
        QFETCH(QList<QSizeF>, children);
        QFETCH(QList<QRectF>, placed);
        QFETCH(QSizeF, implicitSize);
        Layout layout(maxWidth, columns, children);
        QVERIFY(layout.item);
        QCOMPARE(layout.geometry(), placed);
        QCOMPARE(QSizeF(layout.item->implicitWidth(), layout.item->implicitHeight()), implicitSize);
    }

    void settingAPropertyToItsValueDoesNothing() {
        Layout layout(300, 2, {});
        // The spies are attached after the QML has set columns to 2 and spacing to 4, so those
        // first assignments are not counted.
        QSignalSpy columnsChanged(layout.item.get(), &SemiColumnLayout::columnsChanged);
        QSignalSpy spacingChanged(layout.item.get(), &SemiColumnLayout::spacingChanged);
        layout.item->setColumns(2);
        layout.item->setSpacing(4);
        QCOMPARE(columnsChanged.count(), 0);
        QCOMPARE(spacingChanged.count(), 0);
        layout.item->setColumns(3);
        QCOMPARE(columnsChanged.count(), 1);
        QCOMPARE(columnsChanged.at(0).at(0).toInt(), 3);
    }

    // Expects the same rectangles as one column does. The extra parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    void noColumnsLaysOutAsOne() {
        Layout layout(300, 0, {{600, 400}, {600, 400}});
        QCOMPARE(layout.geometry(), (QList<QRectF>{{0, 0, 300, 200}, {0, 204, 300, 200}}));
    }
};

TAVIMO_TEST_CLASS(SemiColumnLayoutTest);

#include "SemiColumnLayoutTest.moc"
