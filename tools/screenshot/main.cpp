// Shows the program's window over an application data folder, enrols there with a
// provisioning address as the user does by starting the invitation an activation link
// offered, waits until the enrolment has ended in the ready state and saves a picture of the
// window; exits 0 once the picture is written, 1 when that state does not come within the
// time-out. The window is set up as the program sets it up, and the program's log is kept
// in the data folder.
//
//   tavimo-screenshot DATA_FOLDER CA_FILE PROVISIONING_URL PICTURE

#include "DemoProgramWindow.h"

#include <QApplication>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

namespace {
constexpr int kReadyTimeoutMilliseconds = 180'000;
// The state must hold this long before the picture: the layout draws its first frames, and
// a registration that goes on and off again shows.
constexpr int kSettleMilliseconds = 2'000;
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER CA_FILE PROVISIONING_URL PICTURE\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    const QString picture = QString::fromLocal8Bit(argv[4]);
    DemoProgramWindow program(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QQuickWindow* window = program.window();
    if (!window) {
        return 1;
    }
    QTimer settled;
    settled.setSingleShot(true);
    settled.setInterval(kSettleMilliseconds);
    QObject::connect(&settled, &QTimer::timeout, window, [window, picture] {
        QCoreApplication::exit(window->grabWindow().save(picture) ? 0 : 1);
    });
    const auto restartWhenEnrolled = [&settled, &program] {
        settled.stop();
        if (program.isEnrolled()) {
            settled.start();
        }
    };
    QObject::connect(&program.manager(), &VantorelManager::AppStateChanged, window, restartWhenEnrolled);
    QObject::connect(&program.manager(), &VantorelManager::ProvisioningServiceChanged, window, restartWhenEnrolled);
    program.enrol(QString::fromLocal8Bit(argv[3]));
    QTimer::singleShot(kReadyTimeoutMilliseconds, &application, [] {
        std::fprintf(stderr, "The enrolment did not end in the ready state\n");
        QCoreApplication::exit(1);
    });
    return QApplication::exec();
}
