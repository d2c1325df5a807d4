#include "tavimo/VantorelManager.h"

#include "tavimo/DesktopLog.h"
#include "tavimo/FeatureRepository.h"
#include "tavimo/LogMaintenance.h"
#include "tavimo/NotificationTray.h"
#include "tavimo/Router.h"
#include "tavimo/SharedFileSelector.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/platform/QuickWindow.h"
#include "tavimo/services/CallService.h"
#include "tavimo/services/ConnectivityService.h"
#include "tavimo/services/ContactService.h"
#include "tavimo/services/DialogManager.h"
#include "tavimo/services/NotificationService.h"
#include "tavimo/services/ProvisioningService.h"
#include "tavimo/services/RoomService.h"
#include "tavimo/services/SystemService.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <exception>
#include <memory>
#include <utility>

namespace {
constexpr int kMigrationChoicePending = 4;
const QString kActivationLinkPrefix = QStringLiteral("vantorel-connect:");
const QString kGrammarResources = QStringLiteral(":/config/str/belr/grammars/");

std::optional<QString>& appDataOverride() {
    static std::optional<QString> folder;
    return folder;
}

// Creates the folder with its missing parents and closes it to other users: it holds the
// keyed databases, logs and decrypted attachment copies.
QString ownerOnlyFolder(const QString& path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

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

constexpr int kRegistrationOffline = 0;
constexpr int kRegistrationOnline = 1;
constexpr int kRegistrationMaintenance = 2;
constexpr int kSecurityIssueRevoked = 2;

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

// An event or answer of the SDK; an empty one is logged and not used.
template <class Pointer> bool present(const Pointer& pointer, const char* what) {
    if (!pointer) {
        qWarning() << what << "arrived empty, ignored";
    }
    return pointer != nullptr;
}

// Runs an SDK call at the desktop boundary: what it throws is logged, never passed on.
template <class Call> void guarded(const char* what, Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        qWarning() << what << "failed:" << error.what();
    }
}

// The CA settings an administrator set for the machine win over the user's own.
std::unique_ptr<QSettings> caSettings() {
    for (const auto scope : {QSettings::SystemScope, QSettings::UserScope}) {
        auto settings = std::make_unique<QSettings>(scope, QCoreApplication::organizationName(),
                                                    QCoreApplication::applicationName());
        settings->setFallbacksEnabled(false);
        if (settings->contains(QStringLiteral("x-ca-path")) ||
            settings->contains(QStringLiteral("x-ca-bytes"))) {
            return settings;
        }
    }
    return nullptr;
}
} // namespace

VantorelManager::VantorelManager(const std::optional<QString>& caPath,
                                 const std::optional<QString>& startRoom, QObject* parent,
                                 const MessengerComponents& components)
    : QObject(parent), startRoom_(startRoom),
      startProcess_([](const QString& program, const QStringList& arguments) {
          return QProcess::startDetached(program, arguments);
      }) {
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::shared_ptr<QString>>("std::shared_ptr<QString>");
    setupFilePaths(caPath);
    // Before the messenger: the room service that the open database brings shows its new
    // messages through it.
    notifications_ = new NotificationService(this);
    connect(notifications_, &NotificationService::showRoom, this, [this](const QString& roomId) {
        openRoom(roomId);
        emit NotifyMessageClicked(roomId);
    });
    startMessenger(components);
    if (QCoreApplication::instance()) {
        parseArguments(QCoreApplication::arguments().join(QLatin1Char(' ')).toUtf8());
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &VantorelManager::Exit,
                Qt::DirectConnection);
    }
    startEnrolmentIfNeeded();
}

VantorelManager::~VantorelManager() {
    Exit();
    delete dialogManager_;
    // The room service follows the router's stack: it goes first.
    delete rooms_;
    // Its call reads the contact cache and the messenger, children made before it that would
    // go first.
    delete calls_;
    delete router_;
}

// ---- The application data folder ----

void VantorelManager::setAppDataPathOverride(const QString& folder) {
    appDataOverride() = folder;
}

QString VantorelManager::getAppDataPath() {
    static const QString folder = [] {
        const QString path = appDataOverride()
                                 ? QString(*appDataOverride()).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                 : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return ownerOnlyFolder(path);
    }();
    return folder;
}

QString VantorelManager::getSdkTempPath() {
    return ownerOnlyFolder(getAppDataPath() + QStringLiteral("/tmp"));
}

QString VantorelManager::getLogDirPath() {
    return ownerOnlyFolder(logDirectory(getAppDataPath()));
}

QString VantorelManager::getLogFilePath() {
    return logFilePath(getLogDirPath(), QDate::currentDate());
}

// ---- Folders, files and the CA ----

void VantorelManager::setupFilePaths(const std::optional<QString>& caPath) {
    const QString data = getAppDataPath();
    qDebug() << "Setting up file paths to" << data;
    const QString storage = ownerOnlyFolder(data + QStringLiteral("/str"));
    const QString temp = getSdkTempPath();
    const QString sipConfig = data + QStringLiteral("/SipConfig");
    const QString factoryConfig = data + QStringLiteral("/linphonerc-factory");
    desktophelpers::copyFileReplacing(selectedResource(QStringLiteral(":/config/linphonerc-factory")),
                                      factoryConfig);
    const QString ca = ensureSetupCertificate(caPath);
    const QString grammars = ownerOnlyFolder(storage + QStringLiteral("/belr/grammars/"));
    for (const QString& name : QDir(kGrammarResources).entryList(QDir::Files, QDir::Name)) {
        desktophelpers::copyFileReplacing(kGrammarResources + name, grammars + name);
    }
    temporaryAttachments_ = storage + QStringLiteral("/attachments/temp/");
    // Decrypted copies left by a run that did not end cleanly go now, not only at exit.
    purgeTemporaryAttachments();
    paths_ = {storage.toStdString(),       temp.toStdString(), sipConfig.toStdString(),
              factoryConfig.toStdString(), ca.toStdString(),   grammars.toStdString()};
}

QString VantorelManager::ensureSetupCertificate(const std::optional<QString>& caPath) {
    if (caPath) {
        qWarning() << "Trust anchor replaced: using CA path" << *caPath << "from the command line";
        return *caPath;
    }
    const QString target = getAppDataPath() + QStringLiteral("/vantorel_rootca.pem");
    if (const auto settings = caSettings()) {
        if (settings->contains(QStringLiteral("x-ca-path"))) {
            const QString path = settings->value(QStringLiteral("x-ca-path")).toString();
            qWarning() << "Trust anchor replaced: using CA" << path << "from caPath of"
                       << settings->fileName();
            return path;
        }
        const QByteArray bytes = settings->value(QStringLiteral("x-ca-bytes")).toByteArray();
        if (desktophelpers::writeFileReplacing(bytes, target)) {
            qWarning() << "Trust anchor replaced: using CA" << target << "from caBytes of"
                       << settings->fileName() << "(" << bytes.size() << "bytes )";
            return target;
        }
        qInfo() << "Failed to setup cert from caBytes";
    }
    const QString besideProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/cert.pem");
    qDebug() << "relative path is" << besideProgram;
    if (QFile::exists(besideProgram)) {
        qInfo() << "Using CA" << besideProgram;
        return besideProgram;
    }
    desktophelpers::copyFileReplacing(selectedResource(QStringLiteral(":/config/vantorel_rootca.pem")),
                                      target);
    qInfo() << "Using bundled CA at" << target;
    return target;
}

void VantorelManager::purgeTemporaryAttachments() const {
    QDir(temporaryAttachments_).removeRecursively();
    ownerOnlyFolder(temporaryAttachments_);
}

// ---- The messenger ----

void VantorelManager::startMessenger(const MessengerComponents& components) {
    messenger_ = new DesktopMessenger(paths_, components, this);
    // The SDK's output thread waits until the GUI thread has run the handler, so that no
    // event overtakes the set-up it needs.
    connect(messenger_, &DesktopMessenger::DatabaseOpen, this, &VantorelManager::onDatabaseOpen,
            Qt::BlockingQueuedConnection);
    connect(messenger_, &DesktopMessenger::RegistrationEvent, this, &VantorelManager::onRegistrationEvent);
    connect(messenger_, &DesktopMessenger::SecurityIssueReceived, this, &VantorelManager::onSecurityIssue);
    connect(messenger_, &DesktopMessenger::FatalErrorReceived, this, &VantorelManager::onFatalError);
    try {
        messenger_->setSecureStorageEncryption(true);
        messenger_->start();
    } catch (const std::exception& error) {
        // The key store is the first thing a start writes: a store that cannot be reached or
        // is locked fails here, and every enrolment would fail after it.
        qWarning() << "Starting the messenger failed:" << error.what();
        startError_ = tr("This device's keys cannot be stored (%1), so it cannot be enrolled. The log tells more.")
                          .arg(QString::fromUtf8(error.what()));
    }
}

void VantorelManager::onDatabaseOpen() {
    if (stopping_) {
        qInfo() << "Main database open while stopping: nothing is set up";
        return;
    }
    bool provisioned = false;
    int startupState = 0;
    guarded("Reading the account state", [&] {
        provisioned = messenger_->isProvisioned(false);
        startupState = provisioned ? messenger_->getStartupState() : 0;
    });
    if (!provisioned || startupState == kMigrationChoicePending) {
        if (!provisioned) {
            qDebug() << "No valid account found";
        }
        emit provisioningRequired();
        // The databases reopen after each deep sleep: an enrolment under way goes on.
        if (!provisioning_) {
            setProvisoningService(new ProvisioningService(messenger_, this));
        }
    } else {
        initServices();
        if (startRoom_ && !startRoomArmed_) {
            startRoomArmed_ = true;
            qInfo() << "Starting with room" << *startRoom_;
            connect(
                rooms_, &RoomService::RoomsUpdated, this, [this, id = *startRoom_] { openRoom(id); },
                Qt::SingleShotConnection);
            emit startRoomRequested(*startRoom_);
        }
    }
    emit DatabaseOpen();
}

// Runs at each database-open notice (the first start and each start after a deep sleep
// reopened the databases); what it sets up happens once for the process.
void VantorelManager::initServices() {
    qDebug() << "Initializing services";
    if (!servicesCreated_) {
        servicesCreated_ = true;
        // The device list first: the contact service's lists and the calls use it.
        connectivity_ = new ConnectivityService(messenger_, this);
        connect(connectivity_, &ConnectivityService::AudioDevicesNeedsConfiguration, this,
                &VantorelManager::AudioDevicesNeedsConfiguration, Qt::QueuedConnection);
        connect(connectivity_, &ConnectivityService::Error, this, &VantorelManager::Error,
                Qt::QueuedConnection);
        contacts_ = new ContactService(getContactCache(), messenger_, this);
        qDebug() << "Initializing roomservice";
        rooms_ = new RoomService(this, messenger_, contacts_, getRouter()->roomStack(), this,
                                 {.notifications = notifications_});
        initCallService();
        system_ = new SystemService(messenger_, this);
        system_->LoadConfiguration();
        emit servicesCreated();
    }
    if (!logMaintenance_) {
        logMaintenance_ = new LogMaintenance(getLogDirPath(), this);
        logMaintenance_->start();
    }
}

void VantorelManager::initCallService() {
    qDebug() << "Initializing callService";
    calls_ = new CallService(messenger_, notifications_, contacts_, this);
    // The notification service passes on only the buttons of the call still ringing, and the
    // call that rings is always the call service's active call.
    connect(notifications_, &NotificationService::callAnswered, calls_,
            [calls = calls_] { calls->answerCall(false); });
    connect(notifications_, &NotificationService::callRejected, calls_,
            [calls = calls_] { calls->rejectCall(); });
}

Router* VantorelManager::getRouter() {
    if (!router_) {
        qDebug() << "Creating Router";
        router_ = new Router();
    }
    return router_;
}

void VantorelManager::openRoom(const QString& roomId) {
    qDebug() << "Navigating to room" << roomId;
    if (Room* room = rooms_ ? rooms_->getRoom(roomId) : nullptr) {
        getRouter()->OpenRoom(room);
    } else {
        qWarning() << "Room" << roomId << "does not exist";
    }
}

FeatureRepository* VantorelManager::getFeatureRepository() {
    if (!features_) {
        qDebug() << "Creating FeatureRepository";
        features_ = new FeatureRepository(messenger_, this);
        connect(features_, &FeatureRepository::featureRoomSizeLimit50Changed, this,
                &VantorelManager::OnFeatureRoomSizeLimit50Changed, Qt::QueuedConnection);
    }
    return features_;
}

ContactCache* VantorelManager::getContactCache() {
    if (!contactCache_) {
        qDebug() << "Creating ContactCache";
        contactCache_ = new ContactCache(messenger_, this);
    }
    return contactCache_;
}

DialogManager* VantorelManager::getDialogManager() {
    if (!dialogManager_) {
        qDebug() << "Creating DialogManager";
        // Lives as long as the controller, which is never deleted.
        dialogManager_ = new DialogManager(messenger_);
    }
    return dialogManager_;
}

void VantorelManager::OnFeatureRoomSizeLimit50Changed() {
    emit MaxRoomMembersChanged();
}

int VantorelManager::maxRoomMembers() const {
    int members = 0;
    guarded("Reading the room size limit", [&] { members = messenger_->getMaxRoomParticipantsAllowed(); });
    return members;
}

QString VantorelManager::windowTitle() const {
    const QString name = QCoreApplication::applicationName();
    return appDataOverride() ? name + QStringLiteral(" - ") + *appDataOverride() : name;
}

void VantorelManager::backgroundMode() {
    qDebug() << "Stopping messenger";
    guarded("Entering background mode", [this] { messenger_->enterBackgroundMode(); });
    if (connectivity_) {
        connectivity_->suspendDeviceChanges();
    }
}

void VantorelManager::lockScreenChanged(bool locked) {
    qDebug() << "lockScreenChanged: Is locked:" << locked;
    notifications_->setScreenLocked(locked);
}

void VantorelManager::foregroundMode() {
    qDebug() << "Starting messenger";
    guarded("Entering foreground mode", [this] { messenger_->enterForegroundMode(); });
    if (connectivity_) {
        connectivity_->enableDeviceChanges();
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

void VantorelManager::onRegistrationEvent(const vantorel::RegistrationEventPtr& event) {
    if (!present(event, "RegistrationEvent")) {
        return;
    }
    const int status = event->getState();
    const bool first = !registrationHeard_;
    registrationHeard_ = true;
    // The first offline status after the start repeats the initial one: the state stays. A
    // later one while offline is a failed registration: the loading page gives way to the
    // offline page, which says that no connection could be made.
    const bool failedWhileLoading = !first && status == kRegistrationOffline && appState() == AppState::LOADING;
    if (status == registrationStatus_ && !failedWhileLoading) {
        return;
    }
    qDebug().noquote() << QStringLiteral("RegistrationEvent changed from %1 to %2").arg(registrationStatus_).arg(status);
    registrationStatus_ = status;
    if (status != kRegistrationOnline) {
        purgeTemporaryAttachments();
    }
    switch (status) {
    case kRegistrationOffline:
        updateAppState(AppState::OFFLINE);
        break;
    case kRegistrationOnline:
        updateAppState(AppState::READY);
        break;
    case kRegistrationMaintenance:
        updateAppState(AppState::MAINTENANCE);
        break;
    default:
        break;
    }
}

void VantorelManager::onSecurityIssue(const vantorel::SecurityIssuePtr& issue) {
    if (!present(issue, "SecurityIssueReceived")) {
        return;
    }
    qDebug() << "SecurityIssueReceived:" << issue->getCode();
    if (issue->getCode() == kSecurityIssueRevoked) {
        updateAppState(AppState::REVOKED);
    }
}

void VantorelManager::onFatalError(const vantorel::FatalErrorPtr& error) {
    if (!present(error, "FatalErrorReceived")) {
        return;
    }
    qWarning() << "FatalErrorReceived:" << error->getCode();
    updateAppState(AppState::REVOKED);
}

// ---- Activation links ----

void VantorelManager::parseArguments(const QByteArray& message) {
    // A command line can carry an invitation: only its length reaches the log.
    qInfo() << "Arguments received," << message.size() << "bytes";
    for (const QByteArray& part : message.split(' ')) {
        if (part.startsWith(kActivationLinkPrefix.toUtf8())) {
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
    guarded("Reading the account state", [&] { provisioned = messenger_->isProvisioned(false); });
    if (!provisioned && !provisioning_) {
        setProvisoningService(new ProvisioningService(messenger_, this));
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
        initServices();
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
    setProvisoningService(new ProvisioningService(messenger_, sessionId, this));
}

void VantorelManager::setMigrationExportFailed(bool failed) {
    if (migrationExportFailed_ != failed) {
        migrationExportFailed_ = failed;
        emit migrationExportFailedChanged();
    }
}

void VantorelManager::performCppConnections(QuickWindow* window) {
    if (window) {
        connect(messenger_, &DesktopMessenger::enteredDeepSleep, window, &QuickWindow::onEnteredDeepSleep,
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

void VantorelManager::openLogDirectory() {
    const QString folder = getLogDirPath();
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

void VantorelManager::stopMessenger() {
    if (stopping_ || stopped_) {
        return;
    }
    stopping_ = true;
    messenger_->stopWhileDelivering();
    stopped_ = true;
}

void VantorelManager::Exit() {
    stopMessenger();
    if (!temporaryAttachments_.isEmpty()) {
        QDir(temporaryAttachments_).removeRecursively();
    }
}

QStringList VantorelManager::restartArguments(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(kActivationLinkPrefix) && !isWaitPrevious(arguments[i])) {
            kept.append(arguments[i]);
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
    guarded("Removing the account", [this] {
        messenger_->removeProvisioning();
        messenger_->requestSelfDestruct();
    });
    stopMessenger();
    emit NotifyCloseAppConfiguration();
    restartApplication();
}
