#include "tavimo/app/VantorelManager.h"

#include "tavimo/bridge/SdkCall.h"
#include "tavimo/items/ClipboardContent.h"
#include "tavimo/log/LogMaintenance.h"
#include "tavimo/platform/NotificationTray.h"
#include "tavimo/platform/QuickWindow.h"
#include "tavimo/services/ConnectivityService.h"
#include "tavimo/services/NotificationService.h"
#include "tavimo/services/ProvisioningService.h"
#include "tavimo/services/RoomService.h"
#include "tavimo/settings/FeatureRepository.h"
#include "tavimo/settings/SharedFileSelector.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace {
constexpr int kMigrationChoicePending = 4;

constexpr int kAudioAndVideoSettings = 1;

// A modal question without a parent window, Yes being the default answer; true for Yes.
bool confirmed(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("<h3>%1</h3>").arg(title),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(text);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString stateName(AppState::Value state) {
    return QStringLiteral("AppState::") +
           QLatin1String(QMetaEnum::fromType<AppState::Value>().valueToKey(state));
}

// The provisioning address of an activation link's data, the JSON text after its "?"; empty
// unless it is an https address, so that a link cannot send the enrolment to a plain server.
QString httpsProvisioningUrl(const QString& data) {
    const QString url = QJsonDocument::fromJson(data.toUtf8()).object().value(QStringLiteral("url")).toString();
    const QUrl parsed(url);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty() ? url
                                                                                                      : QString();
}

bool isWaitPrevious(const QString& argument) {
    return argument == QLatin1String("--wait-previous") || argument == QLatin1String("-wait-previous");
}
} // namespace

VantorelManager::VantorelManager(const std::optional<QString>& caPath,
                                 const std::optional<QString>& startRoom, QObject* parent,
                                 const MessengerComponents& components)
    : QObject(parent), folders_(caPath), startRoom_(startRoom),
      life_(new MessengerLifecycle(folders_.messengerPaths(), components, this)),
      // Before the messenger starts: the room service that the open database brings shows
      // its new messages through the notification service made with them.
      objects_(new PublishedObjects(life_->messenger(), folders_.temporaryAttachments(), this)),
      startProcess_([](const QString& program, const QStringList& arguments) {
          return QProcess::startDetached(program, arguments);
      }) {
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::shared_ptr<QString>>("std::shared_ptr<QString>");
    connect(objects_->notifications(), &NotificationService::showRoom, this, [this](const QString& roomId) {
        objects_->openRoom(roomId);
        emit NotifyMessageClicked(roomId);
    });
    connect(objects_, &PublishedObjects::servicesCreated, this, &VantorelManager::servicesCreated);
    connect(objects_, &PublishedObjects::audioDevicesNeedConfiguration, this,
            &VantorelManager::AudioDevicesNeedsConfiguration);
    connect(objects_, &PublishedObjects::error, this, &VantorelManager::Error);
    connect(objects_, &PublishedObjects::roomSizeLimitChanged, this, &VantorelManager::MaxRoomMembersChanged);
    connect(life_, &MessengerLifecycle::databaseOpened, this, &VantorelManager::onDatabaseOpen);
    connect(life_, &MessengerLifecycle::stateReported, this, &VantorelManager::updateAppState);
    connect(life_, &MessengerLifecycle::wentOffline, this, [this] { folders_.purgeTemporaryAttachments(); });
    // A registration refused while the program still loads: the loading page gives way to
    // the offline page, which says that no connection could be made.
    connect(life_, &MessengerLifecycle::registrationFailed, this, [this] {
        if (appState() == AppState::LOADING) {
            folders_.purgeTemporaryAttachments();
            updateAppState(AppState::OFFLINE);
        }
    });
    startError_ = life_->start();
    if (QCoreApplication::instance()) {
        parseArguments(QCoreApplication::arguments().join(QLatin1Char(' ')).toUtf8());
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &VantorelManager::Exit,
                Qt::DirectConnection);
    }
    startEnrolmentIfNeeded();
}

VantorelManager::~VantorelManager() {
    Exit();
    // The published objects reach the messenger: they go before it.
    delete objects_;
}

// ---- The main database and what QML reads ----

void VantorelManager::onDatabaseOpen() {
    bool provisioned = false;
    int startupState = 0;
    callSdk("Reading the account state", [&] {
        provisioned = messenger()->isProvisioned(false);
        startupState = provisioned ? messenger()->getStartupState() : 0;
    });
    if (!provisioned || startupState == kMigrationChoicePending) {
        if (!provisioned) {
            qDebug() << "No valid account found";
        }
        emit provisioningRequired();
        // The databases reopen after each deep sleep: an enrolment under way goes on.
        if (!provisioning_) {
            setProvisoningService(new ProvisioningService(messenger(), this));
        }
    } else {
        objects_->createServices();
        if (startRoom_ && !startRoomArmed_) {
            startRoomArmed_ = true;
            qInfo() << "Starting with room" << *startRoom_;
            connect(
                roomService(), &RoomService::RoomsUpdated, this,
                [this, id = *startRoom_] { objects_->openRoom(id); }, Qt::SingleShotConnection);
            emit startRoomRequested(*startRoom_);
        }
    }
    emit DatabaseOpen();
}

int VantorelManager::maxRoomMembers() const {
    return callSdk("Reading the room size limit", 0,
                   [this] { return messenger()->getMaxRoomParticipantsAllowed(); });
}

QString VantorelManager::windowTitle() const {
    const QString name = QCoreApplication::applicationName();
    const std::optional<QString> folder = DataFolders::appDataPathOverride();
    return folder ? name + QStringLiteral(" - ") + *folder : name;
}

void VantorelManager::backgroundMode() {
    life_->enterBackground();
    if (ConnectivityService* connectivity = connectivityService()) {
        connectivity->suspendDeviceChanges();
    }
}

void VantorelManager::lockScreenChanged(bool locked) {
    qDebug() << "lockScreenChanged: Is locked:" << locked;
    getNotificationService()->setScreenLocked(locked);
}

void VantorelManager::foregroundMode() {
    life_->enterForeground();
    if (ConnectivityService* connectivity = connectivityService()) {
        connectivity->enableDeviceChanges();
    }
}

// ---- Application state ----

void VantorelManager::updateAppState(AppState::Value state) {
    qDebug().noquote() << "appState =" << stateName(baseState_) << "->" << stateName(state);
    baseState_ = state;
    if (!override_) {
        emit AppStateChanged(state);
    }
    offerPendingInvitation();
}

void VantorelManager::stackAppState(AppState::Value state) {
    qDebug().noquote() << "Stacking appState:" << stateName(state) << "over" << stateName(baseState_);
    override_ = state;
    emit AppStateChanged(state);
}

void VantorelManager::unstackAppState() {
    qDebug() << "Unstacking appstate";
    override_.reset();
    emit AppStateChanged(baseState_);
}

// ---- Activation links ----

void VantorelManager::parseArguments(const QByteArray& message) {
    // A command line can carry an invitation: only its length reaches the log.
    qInfo() << "Arguments received," << message.size() << "bytes";
    for (const QByteArray& part : message.split(' ')) {
        if (part.startsWith(kActivationLinkPrefix)) {
            takeActivationLink(QUrl::fromPercentEncoding(part));
        }
    }
    emit NotificationTrayOpenClicked();
}

void VantorelManager::takeActivationLink(const QString& link) {
    const qsizetype question = link.indexOf(QLatin1Char('?'));
    if (question < 0 || question + 1 == link.size()) {
        return;
    }
    const QString url = httpsProvisioningUrl(link.mid(question + 1));
    if (url.isEmpty()) {
        qWarning() << "Activation link refused: its provisioning address is not an https address";
        return;
    }
    qDebug() << "Provisioning url received";
    pendingInvitation_ = url;
    offerPendingInvitation();
}

// A link never enrols by itself: the invitation page shows its address and the enrolment
// starts with the user's confirmation, so that no other local process chooses the server.
void VantorelManager::offerPendingInvitation() {
    if (baseState_ == AppState::NOT_PROVISIONED && !pendingInvitation_.isEmpty()) {
        invitationUrl_ = std::exchange(pendingInvitation_, QString());
        emit InvitationReceived(invitationUrl_);
    }
}

// ---- Enrolment and migration ----

// A device without an account opens its main database only with the enrolment: the
// invitation page is offered from the start.
void VantorelManager::startEnrolmentIfNeeded() {
    bool provisioned = true;
    callSdk("Reading the account state", [&] { provisioned = messenger()->isProvisioned(false); });
    if (!provisioned && !provisioning_) {
        setProvisoningService(new ProvisioningService(messenger(), this));
    }
}

void VantorelManager::setProvisoningService(ProvisioningService* service) {
    if (service) {
        qDebug() << "Hooking up new provisioning service";
        provisioning_ = service;
        connect(service, &ProvisioningService::provisioningStateChanged, this, &VantorelManager::ProvisionStateChange,
                Qt::QueuedConnection);
    } else if (provisioning_) {
        qDebug() << "Tearing down provisioning";
        // QML may still read the service in this turn of the event loop.
        QTimer::singleShot(1000, provisioning_, &QObject::deleteLater);
        provisioning_ = nullptr;
    }
    emit ProvisioningServiceChanged();
    if (provisioning_) {
        applyProvisionState(provisioning_->state());
    }
}

void VantorelManager::ProvisionStateChange(int state) {
    // A replaced service's last queued changes no longer speak for the device.
    if (sender() && sender() != provisioning_) {
        return;
    }
    applyProvisionState(state);
}

// A new service's first state comes here straight from setProvisoningService, past the slot's
// check of its sender: that may run inside a slot of another object's signal (the
// database-open notice makes the service of a device that waits for the migration choice),
// whose sender the check would take for a replaced service.
void VantorelManager::applyProvisionState(int state) {
    const auto value = static_cast<ProvisioningService::State>(state);
    qDebug().noquote() << QStringLiteral("ProvisionStateChange(%1)")
                              .arg(QLatin1String(QMetaEnum::fromType<ProvisioningService::State>().valueToKey(value)));
    switch (value) {
    case ProvisioningService::Unprovisoned:
        updateAppState(AppState::NOT_PROVISIONED);
        break;
    case ProvisioningService::Provisoning:
        stackAppState(AppState::LOADING);
        break;
    case ProvisioningService::MigrationAvailable:
        stackAppState(AppState::CAN_MIGRATE_TO_DEVICE);
        break;
    case ProvisioningService::Usable:
        objects_->createServices();
        updateAppState(AppState::READY);
        unstackAppState();
        break;
    case ProvisioningService::Failed:
        updateAppState(AppState::FAILED_PROVISIONING);
        unstackAppState();
        break;
    case ProvisioningService::MigrationExport:
        stackAppState(AppState::MIGRATING_FROM_DEVICE);
        break;
    case ProvisioningService::MigrationExportDelay:
        break;
    case ProvisioningService::MigrationExportingAttachments:
        unstackAppState();
        break;
    case ProvisioningService::Done:
        setProvisoningService(nullptr);
        unstackAppState();
        break;
    case ProvisioningService::MigrationExportFailed:
        // Back to the code page, which shows the error; the user may try another code or leave.
        setProvisoningService(nullptr);
        setMigrationExportFailed(true);
        stackAppState(AppState::CAN_MIGRATE_FROM_DEVICE);
        break;
    }
}

void VantorelManager::provision(const QString& url) {
    // The invitation admits to the account: only its length reaches the log.
    qDebug() << "Starting provisioning on an invitation of" << url.size() << "characters";
    if (!provisioning_) {
        qCritical() << "Provision but no provisioning service!?";
        return;
    }
    // An activation link carries the provisioning address itself, which the page offered:
    // there is no invitation to download.
    if (!invitationUrl_.isEmpty() && url.trimmed() == invitationUrl_) {
        provisioning_->doProvisioning(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("url"), invitationUrl_}}).toJson()));
    } else {
        provisioning_->provision(url);
    }
}

void VantorelManager::doProvision(const QString& data) {
    qDebug() << "Starting doProvision";
    if (!provisioning_) {
        qCritical() << "doProvision but no provisioning service!?";
        return;
    }
    provisioning_->doProvisioning(data);
}

void VantorelManager::startMigrationExport(const QString& sessionId) {
    setMigrationExportFailed(false);
    setProvisoningService(new ProvisioningService(messenger(), sessionId, this));
}

void VantorelManager::setMigrationExportFailed(bool failed) {
    if (migrationExportFailed_ != failed) {
        migrationExportFailed_ = failed;
        emit migrationExportFailedChanged();
    }
}

void VantorelManager::performCppConnections(QuickWindow* window) {
    if (window) {
        connect(messenger(), &DesktopMessenger::enteredDeepSleep, window, &QuickWindow::onEnteredDeepSleep,
                Qt::DirectConnection);
    }
}

// ---- Tray ----

bool VantorelManager::hasTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void VantorelManager::setupNotificationTray() {
    if (!hasTray()) {
        qInfo() << "No notification tray: closing the window quits";
        return;
    }
    qDebug() << "Configuring notification tray";
    const QSettings configuration(selectedResource(QStringLiteral(":/config/config.ini")), QSettings::IniFormat);
    tray_ = new NotificationTray(
        QGuiApplication::windowIcon(),
        configuration.value(QStringLiteral("config/ApplicationDisplayName"), QStringLiteral("Tavimo Desktop")).toString(),
        this);
    connect(tray_, &NotificationTray::openRequested, this, &VantorelManager::NotificationTrayOpenClicked);
    qInfo() << "Configuration notification tray done";
}

void VantorelManager::placeInClipboard(const QString& contents) {
    qDebug() << "Setting clipboard";
    QGuiApplication::clipboard()->setMimeData(
        clipboardcontent::plainTextMimeData(contents, getFeatureRepository()->featureAllowCopyPaste()));
}

void VantorelManager::notifyMention() {
    emit mentionsUpdated();
}

void VantorelManager::openLogDirectory() {
    const QString folder = DataFolders::getLogDirPath();
    if (LogMaintenance(folder).openLogDirectory()) {
        return;
    }
    // Not modal: the program goes on while the user reads the path.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("The log folder could not be opened"),
                                tr("No program to show folders was found. The logs are in %1").arg(folder),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("logFolderNotOpened"));
    box->show();
}

// ---- Stopping, restart and account deletion ----

void VantorelManager::Exit() {
    emit Stopping();
    life_->stop();
    folders_.removeTemporaryAttachments();
}

QStringList VantorelManager::restartArguments(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.isEmpty() && !argument.startsWith(QLatin1String(kActivationLinkPrefix)) &&
            !isWaitPrevious(argument)) {
            kept.append(argument);
        }
    }
    kept.append(QStringLiteral("--wait-previous"));
    return kept;
}

void VantorelManager::restartApplication() {
    qInfo() << "About to restart application";
    Exit();
    const QStringList arguments = restartArguments(QCoreApplication::arguments());
    qInfo() << "Restarting NOW!";
    if (startProcess_(QCoreApplication::applicationFilePath(), arguments)) {
        QCoreApplication::exit(0);
    } else {
        qCritical() << "The new instance could not be started; quitting";
        QCoreApplication::exit(1);
    }
}

void VantorelManager::askUserDeleteAccount() {
    if (confirmed(tr("Delete Account?."), tr("Deleting the account is not reversible.") + QLatin1Char('\n') +
                                              tr("Are you sure you want to delete the account?"))) {
        deleteAccount();
    }
}

void VantorelManager::AudioDevicesNeedsConfiguration() {
    if (confirmed(tr("Audio setup is incomplete"), tr("Do you want to open Settings to configure audio devices?"))) {
        emit NotifyOpenAppConfiguration(kAudioAndVideoSettings);
    }
}

void VantorelManager::deleteAccount() {
    stackAppState(AppState::RESTARTING);
    callSdk("Removing the account", [this] {
        messenger()->removeProvisioning();
        messenger()->requestSelfDestruct();
    });
    life_->stop();
    emit NotifyCloseAppConfiguration();
    restartApplication();
}
