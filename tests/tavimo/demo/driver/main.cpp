// The window driver of the tests: the program's own window over a data folder, enrolled with
// the provisioning address as the user does, driven by the requests of WindowDriver. Without
// the address the program starts again over the device that the data folder holds.
//
//   tavimo-window-driver DATA_FOLDER CA_FILE [PROVISIONING_URL]

#include "DemoProgramWindow.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER CA_FILE [PROVISIONING_URL]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    DemoProgramWindow program(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (program.window() == nullptr) {
        std::fprintf(stderr, "The main window did not load\n");
        return 1;
    }
    WindowDriver driver(program);
    if (argc == 4) {
        program.enrol(QString::fromLocal8Bit(argv[3]));
    }
    return QApplication::exec();
}
