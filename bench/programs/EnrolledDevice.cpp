// Enrols a device for the idle benchmark of the enrolled program: the program's own window and
// controller over the data folder enrol with the provisioning address as a click on "Start"
// does, and stay until the device has a room (the demo organisation's colleague opens one with
// each new user), so that the room has reached the device's database when it ends. Prints
// "room <id>" and exits 0 then; exits 1 when that does not come within the time-out.
//
//   tavimo-bench-enrolled-device DATA_FOLDER CA_FILE PROVISIONING_URL

#include "DemoProgramWindow.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/services/RoomService.h"

#include <QApplication>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

namespace {
constexpr int kTimeoutMilliseconds = 240'000;
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER CA_FILE PROVISIONING_URL\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    DemoProgramWindow program(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (program.window() == nullptr) {
        std::fprintf(stderr, "The main window did not load\n");
        return 1;
    }
    // Looked at again and again: the room service comes with the enrolment's end.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &program.manager(), [&program] {
        RoomService* rooms = program.isEnrolled() ? program.manager().roomService() : nullptr;
        if (rooms != nullptr && !rooms->roomList().isEmpty()) {
            std::printf("room %s\n", qPrintable(rooms->roomList().first()->roomId()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    poll.start(200);
    program.enrol(QString::fromLocal8Bit(argv[3]));
    QTimer::singleShot(kTimeoutMilliseconds, &application, [] {
        std::fprintf(stderr, "The enrolled device got no room\n");
        QCoreApplication::exit(1);
    });
    return QApplication::exec();
}
