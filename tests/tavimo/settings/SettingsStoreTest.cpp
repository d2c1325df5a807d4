/*
 * Tests that the QML Settings element stores a property aliased from another object and restores
 * it in a later scene. create() builds the same small scene each time, so the two scenes share
 * nothing but the stored settings. The case changes the width in the first scene, saves, destroys
 * that scene and reads the width from the second.
 */
#include "tavimo/settings/SettingsStore.h"

#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The QML settings element over the application's settings, with properties of its own and
// aliases of another object's, as the main window keeps its geometry.
class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("TavimoTest"));
        QCoreApplication::setApplicationName(QStringLiteral("SettingsStoreTest"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.path());
    }

    void savingWritesAliasedValuesAndTheNextStartReadsThemBack() {
        // An empty store makes the first scene start from its declared width of 10.
        QSettings().clear();
        {
            const auto scene = create();
            QObject* target = scene->findChild<QObject*>(QStringLiteral("target"));
            target->setProperty("width", 1234);
            // The methods of the element are reached by name, as its C++ type is not used here.
            QMetaObject::invokeMethod(scene->findChild<QObject*>(QStringLiteral("settings")), "save");
        }
        QCOMPARE(QSettings().value(QStringLiteral("width")).toInt(), 1234);
        const auto again = create();
        // The scene declares 10, so 1234 can only have come from the settings.
        QCOMPARE(again->findChild<QObject*>(QStringLiteral("target"))->property("width").toInt(), 1234);
    }

private:
    std::unique_ptr<QObject> create() {
        component_ = std::make_unique<QQmlComponent>(&engine_);
        component_->setData("import QtQuick\n"
                            "import Tavimo\n"
                            "Item {\n"
                            "  Item { id: target; objectName: \"target\"; width: 10 }\n"
                            "  Settings { objectName: \"settings\"; property alias width: target.width }\n"
                            "}\n",
                            QUrl(QStringLiteral("qrc:/settings.qml")));
        // The caller owns the object that create() returns; it is null when the QML has errors.
        std::unique_ptr<QObject> created(component_->create());
        if (!created) {
            qWarning() << component_->errorString();
        }
        return created;
    }

    QTemporaryDir root_;
    // Declared before the component, so the engine is destroyed after it.
    QQmlEngine engine_;
    std::unique_ptr<QQmlComponent> component_;
};

TAVIMO_TEST_CLASS(SettingsStoreTest);
#include "SettingsStoreTest.moc"
