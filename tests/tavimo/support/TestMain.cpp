// The desktop tests' program: a GUI application, as the classes under test need one.
#include "QuickKeyDerivation.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

// Lets the tests' QML import the module "Tavimo".
Q_IMPORT_QML_PLUGIN(TavimoPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    vantorel::test::useQuickKeyDerivation();
    return testregistry::runClasses();
}
