/*
 * Imports the statically linked QML plugin and returns tavimo_main's result as the exit code.
 */
#include "tavimo/app/TavimoMain.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

int main(int argc, char* argv[]) {
    return tavimo_main(argc, argv);
}
