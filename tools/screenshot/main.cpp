// Shows the program's window over an application data folder, enrols there with a
// provisioning address as the user does by starting the invitation an activation link
// offered, waits for the ready state and saves a picture of the window; exits 0 once the
// picture is written, 1 when the ready state does not come within the time-out.
//
//   tavimo-screenshot DATA_FOLDER CA_FILE PROVISIONING_URL PICTURE

#include "tavimo/QMLHelpers.h"
#include "tavimo/SharedFileSelector.h"
#include "tavimo/StartupRegistrations.h"
#include "tavimo/VantorelManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlFileSelector>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

namespace {
constexpr int kReadyTimeoutMilliseconds = 180'000;
// Lets the layout draw its first frames after the state changed.
constexpr int kSettleMilliseconds = 2'000;

QByteArray activationLink(const QString& provisioningUrl) {
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("url"), provisioningUrl}}).toJson(QJsonDocument::Compact);
    return "vantorel-connect:?" + QUrl::toPercentEncoding(QString::fromUtf8(data));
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
    VantorelManager::setAppDataPathOverride(QString::fromLocal8Bit(argv[1]));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerStartupQmlTypes();

    const auto manager = std::make_unique<VantorelManager>(QString::fromLocal8Bit(argv[2]), std::nullopt);
    QMLHelpers helpers(nullptr, [] { return false; });
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("Manager"), manager.get());
    engine.rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers);
    (new QQmlFileSelector(&engine, &engine))->setSelector(&sharedFileSelector());
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        return 1;
    }
    QObject::connect(manager.get(), &VantorelManager::AppStateChanged, window, [window, picture](AppState::Value state) {
        if (state == AppState::READY) {
            QTimer::singleShot(kSettleMilliseconds, window, [window, picture] {
                QCoreApplication::exit(window->grabWindow().save(picture) ? 0 : 1);
            });
        }
    });
    // As the user does: the link offers the invitation, which is then started.
    manager->parseArguments(activationLink(QString::fromLocal8Bit(argv[3])));
    QTimer::singleShot(0, manager.get(), [&manager] { manager->provision(manager->invitationUrl()); });
    QTimer::singleShot(kReadyTimeoutMilliseconds, &application, [] {
        std::fprintf(stderr, "The ready state did not come\n");
        QCoreApplication::exit(1);
    });
    return QApplication::exec();
}
