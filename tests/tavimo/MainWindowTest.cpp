#include "support/TestRegistry.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtTest>

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void theMainWindowLoadsWithTheModule() {
        QQmlApplicationEngine engine;
        engine.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window != nullptr);
        QCOMPARE(window->title(), QStringLiteral("Tavimo"));
    }

    void anotherMajorVersionOfTheModuleIsNotFound() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tavimo 2.0\nItem {}", QUrl());
        QVERIFY(component.isError());
    }
};

TAVIMO_TEST_CLASS(MainWindowTest);

#include "MainWindowTest.moc"
