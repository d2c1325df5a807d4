#include "tavimo/app/TavimoApplication.h"

#include "support/TestRegistry.h"
#include "tavimo/app/FreezeDetector.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>
#include <memory>

namespace {
constexpr std::int64_t kMillisecond = 1'000'000;
} // namespace

class TavimoApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void stallsAboveTheThresholdAreLoggedWithTheLongestSoFar() {
        FreezeDetector freezes(0);
        QTest::ignoreMessage(QtInfoMsg, "Application frozen for 150 ms");
        QTest::ignoreMessage(QtWarningMsg, "New longest frozen duration: 150 ms");
        freezes.delivered(150 * kMillisecond);
        QCOMPARE(freezes.longestStall(), 150);
        QTest::ignoreMessage(QtInfoMsg, "Application frozen for 120 ms");
        freezes.delivered(270 * kMillisecond);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        freezes.delivered(370 * kMillisecond);
        QCOMPARE(freezes.longestStall(), 150);
    }

    void aPressedItemIsNamedByItsPathFromTheRoot() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Item {\n"
                          "  Item { id: middle\n"
                          "    Rectangle { id: button; objectName: \"okButton\" }\n"
                          "  }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/test.qml")));
        const std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* button = root->findChild<QQuickItem*>(QStringLiteral("okButton"));
        QVERIFY(button);
        QCOMPARE(objectLogPath(button), QStringLiteral("middle/{okButton, button}"));
        QVERIFY(objectLogPath(&engine).isNull());
    }
};

TAVIMO_TEST_CLASS(TavimoApplicationTest);
#include "TavimoApplicationTest.moc"
