#include "support/Screenshot.h"
#include "support/TestRegistry.h"

#include <QtTest>

class ScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    // An upright pair in a row that spreads over both columns, a landscape picture below it
    // in the first column and a file row below it in the second.
    void theColumnLayoutDrawsItsChildrenWhereItPlacesThem() {
        const QImage image = screenshot::render(R"(
            import QtQuick
            import Tavimo
            SemiColumnLayout {
                x: 10; y: 10
                maxWidth: 404; columns: 2; spacing: 4
                Rectangle { implicitWidth: 100; implicitHeight: 200; color: "#c0392b" }
                Rectangle { implicitWidth: 100; implicitHeight: 200; color: "#2980b9" }
                Rectangle { implicitWidth: 300; implicitHeight: 200; color: "#27ae60" }
                Rectangle { implicitWidth: 1200; implicitHeight: 40; color: "#8e44ad"; radius: 8 }
            })",
                                                QSize(440, 480));
        const QString difference = screenshot::compareWithReference(image, QStringLiteral("semi-column-layout"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A picture shows where the scene's animations end, however early it is asked for.
    void aPictureIsTakenOnceTheAnimationsHaveEnded() {
        const QImage image = screenshot::render(R"(
            import QtQuick
            Item {
                Rectangle {
                    width: 10; height: 10; color: "black"
                    NumberAnimation on x { from: 0; to: 90; duration: 1500 }
                }
            })",
                                                QSize(100, 10));
        QVERIFY2(!image.isNull(), "no picture");
        // Within the reference pictures' tolerance: the renderer may round a channel by a step.
        const int atTheEnd = qGray(image.pixel(95, 5));
        const int atTheStart = qGray(image.pixel(5, 5));
        QVERIFY2(atTheEnd <= 8, qPrintable(QStringLiteral("the square is not at its end: grey %1").arg(atTheEnd)));
        QVERIFY2(atTheStart >= 247,
                 qPrintable(QStringLiteral("the square is still at its start: grey %1").arg(atTheStart)));
    }
};

TAVIMO_TEST_CLASS(ScreenshotTest);

#include "ScreenshotTest.moc"
