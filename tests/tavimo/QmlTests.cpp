// Runs the Qt Quick Test files of qml/ with the module "Tavimo" linked in and the helper
// object published as the program publishes it.
#include "tavimo/QMLHelpers.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers_);
    }

private:
    // Copying stays inside the program; no messenger resolves mentions.
    QMLHelpers helpers_{nullptr, [] { return false; }};
};

QUICK_TEST_MAIN_WITH_SETUP(tavimo_qml, QmlTestSetup)

#include "QmlTests.moc"
