// The desktop tests' program: an application with widgets, as the program is (the tray's menu
// is a widget).
#include "QuickKeyDerivation.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

// Lets the tests' QML import the module "Tavimo".
Q_IMPORT_QML_PLUGIN(TavimoPlugin)

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    vantorel::test::useQuickKeyDerivation();
    return testregistry::runClasses();
}
