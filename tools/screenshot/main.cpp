// Shows the program's window over an application data folder, enrols there with a
// provisioning address as the user does by starting the invitation an activation link
// offered, waits until the enrolment has ended in the ready state and saves a picture of the
// window; exits 0 once the picture is written, 1 when that state does not come within the
// time-out. The window is set up as the program sets it up, and the program's log is kept
// in the data folder.
//
//   tavimo-screenshot DATA_FOLDER CA_FILE PROVISIONING_URL PICTURE

#include "tavimo/app/CommandLineOptions.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/TavimoMain.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/settings/SharedFileSelector.h"
#include "tavimo/text/QMLHelpers.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

namespace {
constexpr int kReadyTimeoutMilliseconds = 180'000;
// The state must hold this long before the picture: the layout draws its first frames, and
// a registration that goes on and off again shows.
constexpr int kSettleMilliseconds = 2'000;

QByteArray activationLink(const QString& provisioningUrl) {
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("url"), provisioningUrl}}).toJson(QJsonDocument::Compact);
    return "vantorel-connect:?" + QUrl::toPercentEncoding(QString::fromUtf8(data));
}

// The enrolment has ended once the device is ready and the provisioning service has gone.
bool enrolled(const VantorelManager& manager) {
    return manager.appState() == AppState::READY && manager.provisioningService() == nullptr;
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER CA_FILE PROVISIONING_URL PICTURE\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavimo Demo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavimo"));
    const QString picture = QString::fromLocal8Bit(argv[4]);
    sharedFileSelector().setExtraSelectors({QStringLiteral("vantorel")});
    DataFolders::setAppDataPathOverride(QString::fromLocal8Bit(argv[1]));
    setUpProgramLog();

    // The program's options as a start without any: the window reads them.
    CommandLineOptions options(QStringList{QCoreApplication::applicationFilePath()});
    options.parse(options.arguments());
    const auto manager = std::make_unique<VantorelManager>(QString::fromLocal8Bit(argv[2]), std::nullopt);
    QMLHelpers helpers(nullptr, [] { return false; });
    QQmlApplicationEngine engine;
    loadMainWindow(engine, *manager, helpers, options);
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        return 1;
    }
    QTimer settled;
    settled.setSingleShot(true);
    settled.setInterval(kSettleMilliseconds);
    QObject::connect(&settled, &QTimer::timeout, window, [window, picture] {
        QCoreApplication::exit(window->grabWindow().save(picture) ? 0 : 1);
    });
    const auto restartWhenEnrolled = [&settled, &manager] {
        settled.stop();
        if (enrolled(*manager)) {
            settled.start();
        }
    };
    QObject::connect(manager.get(), &VantorelManager::AppStateChanged, window, restartWhenEnrolled);
    QObject::connect(manager.get(), &VantorelManager::ProvisioningServiceChanged, window, restartWhenEnrolled);
    // As the user does: the link offers the invitation, which is then started.
    manager->parseArguments(activationLink(QString::fromLocal8Bit(argv[3])));
    QTimer::singleShot(0, manager.get(), [&manager] { manager->provision(manager->invitationUrl()); });
    QTimer::singleShot(kReadyTimeoutMilliseconds, &application, [] {
        std::fprintf(stderr, "The enrolment did not end in the ready state\n");
        QCoreApplication::exit(1);
    });
    return QApplication::exec();
}
