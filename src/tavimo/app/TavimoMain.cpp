#include "tavimo/app/TavimoMain.h"

#include "misc/log.h"
#include "tavimo/app/AttachmentAccess.h"
#include "tavimo/app/CommandLineOptions.h"
#include "tavimo/app/CrashHandler.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/ProgramVersion.h"
#include "tavimo/app/SingleInstance.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/app/TavimoApplication.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/images/AsyncLogoImageProvider.h"
#include "tavimo/images/AsyncMentionImageProvider.h"
#include "tavimo/items/PrimarySelectionGuard.h"
#include "tavimo/log/DesktopLog.h"
#include "tavimo/models/calls/VideoWindow.h"
#include "tavimo/models/emoji/EmojiProvider.h"
#include "tavimo/platform/TerminationSignals.h"
#include "tavimo/services/RoomService.h"
#include "tavimo/settings/FeatureRepository.h"
#include "tavimo/settings/LanguageSettings.h"
#include "tavimo/settings/SharedFileSelector.h"
#include "tavimo/text/DesktopHelpers.h"
#include "tavimo/text/MessengerMentions.h"
#include "tavimo/text/QMLHelpers.h"

#include <QDebug>
#include <QIcon>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlFileSelector>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QThread>
#include <chrono>
#include <cstring>

namespace {
constexpr int kInstanceTimeoutMilliseconds = 1000;
constexpr int kSendTimeoutMilliseconds = 100;
constexpr unsigned long kWaitPreviousMilliseconds = 100;
// Decoded logos kept in memory.
constexpr unsigned kLogoCacheCapacity = 1024;
// Handed to the mention provider, which does not use it.
constexpr int kMentionCount = 32;
// The SDK's level of information lines (its detail levels lie above).
constexpr int kSdkInformationLevel = 2;
// The main window, compiled into the QML module "Tavimo" by qmlcachegen.
const QUrl kMainQml(QStringLiteral("qrc:/qml/main.qml"));

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromUtf8(argv[i]));
    }
    return arguments;
}

// An activation link carries an invitation, and /proc/<pid>/cmdline shows the arguments to
// every local user for the process's whole life: once read, the link's bytes are zeroed.
void blankActivationLinks(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(argv[i], VantorelManager::kActivationLinkPrefix) != nullptr) {
            std::memset(argv[i], 0, std::strlen(argv[i]));
        }
    }
}

// The edition's configuration; "config/UpdaterUrl" is set in memory to this build's
// updater address (none), for later readers of the same file.
std::unique_ptr<QSettings> loadConfiguration() {
    auto configuration = std::make_unique<QSettings>(selectedResource(QStringLiteral(":/config/config.ini")),
                                                     QSettings::IniFormat);
    QCoreApplication::setOrganizationName(
        configuration->value(QStringLiteral("config/OrganizationName")).toString());
    QCoreApplication::setOrganizationDomain(
        configuration->value(QStringLiteral("config/OrganizationDomain"), QStringLiteral("tavimo.invalid"))
            .toString());
    QCoreApplication::setApplicationName(
        configuration->value(QStringLiteral("config/ApplicationName"), QStringLiteral("Tavimo Desktop"))
            .toString());
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVIMO_PROGRAM_VERSION));
    configuration->setValue(QStringLiteral("config/UpdaterUrl"), QString());
    return configuration;
}

void publishContext(QQmlApplicationEngine& engine, VantorelManager& manager, QMLHelpers& helpers,
                    const CommandLineOptions& options) {
    QQmlContext* root = engine.rootContext();
    root->setContextProperty(QStringLiteral("LanguageSettings"), new LanguageSettings(&engine, &engine));
    root->setContextProperty(QStringLiteral("Manager"), &manager);
    root->setContextProperty(QStringLiteral("QMLHelpers"), &helpers);
    root->setContextProperty(QStringLiteral("fixedFont"), desktophelpers::makeFixedFont());
    root->setContextProperty(QStringLiteral("autoSpam"), options.autoSpam());
    publishEmojiCatalogue(engine, manager);
}

void logStart() {
    qDebug() << "Application Name:" << QCoreApplication::applicationName();
    qDebug() << "Application Version:" << QCoreApplication::applicationVersion();
    qDebug() << "Application File Path:" << QCoreApplication::applicationFilePath();
    qDebug() << "Application Dir Path:" << QCoreApplication::applicationDirPath();
    qDebug() << "Running out of" << DataFolders::getAppDataPath();
}
} // namespace

void setUpProgramLog() {
    // Detail lines stay out of the log unless the standard QT_LOGGING_RULES ask for them
    // ("*.debug=true"): an idle program wrote several every second. The SDK's detail follows
    // the default category. Qt's library loading is logged as ever.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.core.library=true"));
    openLogFile(DataFolders::getLogFilePath());
    qInstallMessageHandler(desktopMessageHandler);
    vantorel::setLogCallback(sdkLogSink);
    vantorel::setLogShowThread(true);
    if (!QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        vantorel::setLogLevel(kSdkInformationLevel);
    }
}

void setProgramIcon() {
    QGuiApplication::setWindowIcon(QIcon(selectedResource(QStringLiteral(":/icons/icon.png"))));
}

std::unique_ptr<QMLHelpers> programHelpers(VantorelManager& manager) {
    return std::make_unique<QMLHelpers>(
        [&manager](const std::string& text) { return textforms::messengerMentions(*manager.messenger(), text); },
        [&manager] { return manager.getFeatureRepository()->featureAllowCopyPaste(); });
}

void loadMainWindow(QQmlApplicationEngine& engine, VantorelManager& manager, QMLHelpers& helpers,
                    const CommandLineOptions& options) {
    // Before the window is shown, so that it is mapped with its icon.
    setProgramIcon();
    publishContext(engine, manager, helpers, options);
    auto* fileSelector = new QQmlFileSelector(&engine, &engine);
    fileSelector->setSelector(&sharedFileSelector());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    engine.addImportPath(QStringLiteral("qrc:/qml/components"));
    // The module "Tavimo" is linked in; its qmldir is among the resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("applicationDirPath"),
                                             QCoreApplication::applicationDirPath());
    registerStartupQmlTypes();
    addImageProviders(engine, manager);
    engine.load(kMainQml);
}

EmojiProvider* publishEmojiCatalogue(QQmlEngine& engine, VantorelManager& manager) {
    // The engine owns the catalogue; the controller's messenger outlives both.
    auto* const catalogue = new EmojiProvider(*manager.messenger());
    catalogue->setParent(&engine);
    QObject::connect(&manager, &VantorelManager::DatabaseOpen, catalogue, &EmojiProvider::onDbOpen);
    QObject::connect(&manager, &VantorelManager::Stopping, catalogue, &EmojiProvider::onMessengerStopping);
    engine.rootContext()->setContextProperty(QStringLiteral("emojiModel"), catalogue);
    return catalogue;
}

void addImageProviders(QQmlEngine& engine, VantorelManager& manager) {
    // The engine owns its image providers; the messenger outlives them.
    auto* const logos = new AsyncLogoImageProvider(manager.messenger(), kLogoCacheCapacity);
    engine.addImageProvider(QStringLiteral("logo"), logos);
    auto* const mentions = new AsyncMentionImageProvider(manager.messenger(), logos, kMentionCount);
    engine.addImageProvider(QStringLiteral("mention"), mentions);
    // Queued: the editors lay their text out again once the finished pill has reached them.
    QObject::connect(mentions, &AsyncMentionImageProvider::mentionGenerated, &manager,
                     &VantorelManager::notifyMention, Qt::QueuedConnection);
}

SingleApplication createSingleApplication(int& argc, char* argv[], const CommandLineOptions& options) {
    const QString dataFolder = options.appDataDirectory().value_or(QString());
    for (;;) {
        SingleApplication single{std::make_unique<TavimoApplication>(argc, argv),
                                 std::make_unique<SingleInstance>(dataFolder)};
        if (single.instance->tryBecomePrimary()) {
            return single;
        }
        if (!options.waitForPrevious()) {
            // The first instance may still be setting up its channel: it has the time-out.
            const QByteArray message = argumentsOf(argc, argv).join(QLatin1Char(' ')).toUtf8();
            blankActivationLinks(argc, argv);
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kInstanceTimeoutMilliseconds);
            while (!single.instance->sendToPrimary(message, kSendTimeoutMilliseconds) &&
                   std::chrono::steady_clock::now() < deadline) {
                QThread::msleep(kWaitPreviousMilliseconds);
            }
            return {};
        }
        single.instance.reset();
        single.application.reset();
        QThread::msleep(kWaitPreviousMilliseconds);
    }
}

int tavimo_main(int argc, char* argv[]) {
    VideoWindow::requestX11Platform();
    CommandLineOptions options(argumentsOf(argc, argv));
    options.process(options.arguments());
    // The edition's names choose the default data folder, which the single-instance key names.
    sharedFileSelector().setExtraSelectors({QStringLiteral("vantorel")});
    const std::unique_ptr<QSettings> configuration = loadConfiguration();
    SingleApplication single = createSingleApplication(argc, argv, options);
    if (!single.application) {
        return 0;
    }
    if (const auto folder = options.appDataDirectory()) {
        DataFolders::setAppDataPathOverride(*folder);
    }
    if (options.useOpenGl()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    setUpProgramLog();
    setupCrashDumps(DataFolders::getLogDirPath());

    // The controller and the helpers live until the process ends: what QML, the image
    // providers and the SDK's threads hold of them stays valid through the teardown. Held
    // here, they stay reachable for the leak checker as well.
    static VantorelManager* const manager = new VantorelManager(options.caPath(), options.startRoom());
    // The controller has read the command line's activation link.
    blankActivationLinks(argc, argv);
    QObject::connect(single.instance.get(), &SingleInstance::receivedMessage, manager,
                     &VantorelManager::parseArguments, Qt::QueuedConnection);
    static QMLHelpers* const helpers = programHelpers(*manager).release();
    static PrimarySelectionGuard* const selectionGuard =
        new PrimarySelectionGuard([] { return manager->getFeatureRepository()->featureAllowCopyPaste(); });
    QObject::connect(manager->getFeatureRepository(), &FeatureRepository::featureAllowCopyPasteChanged,
                     selectionGuard, &PrimarySelectionGuard::enforce);

    int exitCode = 0;
    {
        QQmlApplicationEngine engine;
        logStart();
        if (qEnvironmentVariableIsEmpty("QT_QUICK_FLICKABLE_WHEEL_DECELERATION")) {
            qputenv("QT_QUICK_FLICKABLE_WHEEL_DECELERATION", "4500");
        }
        QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreated, single.application.get(),
            [](QObject* object, const QUrl& url) {
                if (!object && url == kMainQml) {
                    QCoreApplication::exit(-1);
                }
            },
            Qt::QueuedConnection);
        // Kept until the event loop has returned; it goes before the QML engine.
        const AttachmentAccess attachments(manager->messenger());
        loadMainWindow(engine, *manager, *helpers, options);
        manager->setupNotificationTray();
        const TerminationSignals terminationSignals;
        exitCode = QCoreApplication::exec();
    }
    RoomService::finishExports();
    return exitCode;
}
