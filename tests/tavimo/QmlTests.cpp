// Runs the Qt Quick Test files of qml/ with the module "Tavimo" linked in.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

QUICK_TEST_MAIN(tavimo_qml)
