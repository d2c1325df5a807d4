#pragma once

#include "tavimo/app/AppState.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/MessengerLifecycle.h"
#include "tavimo/app/PublishedObjects.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AttachmentsModel;
class NotificationTray;
class ProvisioningService;
class QuickWindow;

// The application controller, published to QML as "Manager": it lays out the data folders
// (DataFolders), runs the SDK messenger's life (MessengerLifecycle) and owns the objects it
// publishes (PublishedObjects); itself it keeps the application state, takes activation
// links, drives enrolment and migration, and restarts the program or deletes the account.
// Start-up creates it once, without a parent, and never deletes it. GUI thread only.
class VantorelManager : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("tavimo/settings/FeatureRepository.h")
    Q_MOC_INCLUDE("tavimo/services/ConnectivityService.h")
    Q_MOC_INCLUDE("tavimo/services/ContactService.h")
    Q_MOC_INCLUDE("tavimo/services/DialogManager.h")
    Q_MOC_INCLUDE("tavimo/services/SystemService.h")
    Q_MOC_INCLUDE("tavimo/services/RoomService.h")
    Q_MOC_INCLUDE("tavimo/services/CallService.h")
    Q_MOC_INCLUDE("tavimo/navigation/Router.h")
    Q_MOC_INCLUDE("tavimo/services/ProvisioningService.h")
    Q_MOC_INCLUDE("tavimo/platform/QuickWindow.h")
    Q_MOC_INCLUDE("tavimo/models/messages/AttachmentsModel.h")
    Q_PROPERTY(FeatureRepository* features READ getFeatureRepository CONSTANT)
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(int maxRoomMembers READ maxRoomMembers NOTIFY MaxRoomMembersChanged)
    Q_PROPERTY(AppState::Value appState READ appState NOTIFY AppStateChanged)
    // The provisioning address of the last activation link, which the invitation page shows
    // for the user to start the enrolment with; empty when none came.
    Q_PROPERTY(QString invitationUrl READ invitationUrl NOTIFY InvitationReceived)
    // False on a desktop without a tray area: a hidden window could not be brought back, so
    // closing it quits.
    Q_PROPERTY(bool hasTray READ hasTray CONSTANT)
    // The services that need the open main database; null until it first opened.
    Q_PROPERTY(ConnectivityService* connectivityService READ connectivityService NOTIFY servicesCreated)
    Q_PROPERTY(ContactService* contactService READ contactService NOTIFY servicesCreated)
    Q_PROPERTY(SystemService* systemService READ systemService NOTIFY servicesCreated)
    Q_PROPERTY(RoomService* roomService READ roomService NOTIFY servicesCreated)
    Q_PROPERTY(CallService* callService READ callService NOTIFY servicesCreated)
    Q_PROPERTY(Router* router READ getRouter CONSTANT)
    Q_PROPERTY(DialogManager* dialogManager READ getDialogManager CONSTANT)
    // The attachment browser's list of every room's attachments: the first read makes it and
    // starts its full load, later reads return the same model.
    Q_PROPERTY(AttachmentsModel* attachmentsModel READ attachmentsModel CONSTANT)
    // Why the messenger could not start (its keys cannot be stored or read), for the
    // invitation page; empty when it started.
    Q_PROPERTY(QString startError READ startError CONSTANT)
    // The last export under a migration code could not start; the code page says so until
    // the next export.
    Q_PROPERTY(bool migrationExportFailed READ migrationExportFailed NOTIFY migrationExportFailedChanged)
    // Drives enrolment and device migration; null while the device runs normally.
    Q_PROPERTY(ProvisioningService* provisioningService READ provisioningService NOTIFY ProvisioningServiceChanged)
public:
    VantorelManager(const std::optional<QString>& caPath, const std::optional<QString>& startRoom,
                    QObject* parent = nullptr, const MessengerComponents& components = {});
    ~VantorelManager() override;

    const MessengerPaths& paths() const { return folders_.messengerPaths(); }
    // The folder of decrypted attachment copies.
    QString getTmpPath() const { return folders_.temporaryAttachments(); }
    // Stays valid for the life of the process, also after the stop.
    DesktopMessenger* messenger() const { return life_->messenger(); }
    bool isStopped() const { return life_->isStopped(); }

    FeatureRepository* getFeatureRepository() { return objects_->features(); }
    // The one contact per participant id for the run; made on first use.
    ContactCache* getContactCache() { return objects_->contactCache(); }
    DialogManager* getDialogManager() { return objects_->dialogManager(); }
    AttachmentsModel* attachmentsModel() { return objects_->attachmentsModel(); }
    ConnectivityService* connectivityService() const { return objects_->connectivity(); }
    ContactService* contactService() const { return objects_->contacts(); }
    SystemService* systemService() const { return objects_->system(); }
    RoomService* roomService() const { return objects_->rooms(); }
    CallService* callService() const { return objects_->calls(); }
    // Made with the controller, before the services that show notifications.
    NotificationService* getNotificationService() const { return objects_->notifications(); }
    // The one navigation of the program; made on first use.
    Router* getRouter() { return objects_->router(); }
    QString windowTitle() const;
    int maxRoomMembers() const;

    // What a command-line argument that is an activation link starts with.
    static constexpr char kActivationLinkPrefix[] = "vantorel-connect:";

    // The new instance's arguments: this process's without the program path, activation
    // links, arguments blanked since the start, and "wait-previous" (said once, at the end).
    static QStringList restartArguments(const QStringList& arguments);

    // Asks the user whether to delete the account; on Yes deletes it.
    Q_INVOKABLE void askUserDeleteAccount();
    // Removes the account on this device and starts the program afresh (after the user
    // confirmed).
    void deleteAccount();

    // Starts the new process; tests put a recorder in its place.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    void setProcessStarter(ProcessStarter starter) { startProcess_ = std::move(starter); }

    // The override when one is set, else the base state.
    AppState::Value appState() const { return override_.value_or(baseState_); }
    // Sets the base state; while an override is set the change is kept but not announced.
    void updateAppState(AppState::Value state);
    Q_INVOKABLE void stackAppState(AppState::Value state);
    Q_INVOKABLE void unstackAppState();

    QString invitationUrl() const { return invitationUrl_; }
    QString startError() const { return startError_; }
    bool migrationExportFailed() const { return migrationExportFailed_; }
    static bool hasTray();
    // Shows the tray icon with its menu where the desktop has a tray area.
    void setupNotificationTray();

    Q_INVOKABLE void restartApplication();
    // Says so in a message box when the desktop could not open it, naming the folder.
    Q_INVOKABLE void openLogDirectory();
    // Puts the text on the clipboard as plain text for other programs while the server lets
    // copied text leave the program; otherwise under a token, pasted only here.
    Q_INVOKABLE void placeInClipboard(const QString& contents);

    ProvisioningService* provisioningService() const { return provisioning_; }
    // Installs the service (or drops the current one, deleted a second later) and applies
    // its state at once.
    void setProvisoningService(ProvisioningService* service);
    // The invitation the user typed or confirmed: downloaded and enrolled with.
    Q_INVOKABLE void provision(const QString& url);
    // Provisioning data (a JSON object with the provisioning "url"): enrolled with directly.
    Q_INVOKABLE void doProvision(const QString& data);
    // The old device of a migration hands its account over under the code the user entered.
    Q_INVOKABLE void startMigrationExport(const QString& sessionId);
    // The main window's deep-sleep slot follows the messenger's notice on the SDK's thread,
    // as the window's suspend wait blocks the GUI thread.
    Q_INVOKABLE void performCppConnections(QuickWindow* window);

public slots:
    void backgroundMode();
    void foregroundMode();
    // The session was locked or unlocked: notifications follow it.
    void lockScreenChanged(bool locked);
    // A command line (this process's or a later start's, from the single-instance channel):
    // its activation links become the invitation, and the window comes to the front.
    void parseArguments(const QByteArray& message);
    // The audio devices are not set up: asks the user whether to open the settings for them.
    void AudioDevicesNeedsConfiguration();
    // The mention image provider finished a pill.
    void notifyMention();

signals:
    void DatabaseOpen();
    // The messenger is about to stop (the program quits or restarts): its database takes the
    // last writes now.
    void Stopping();
    // An error the connectivity service met, for the window to show.
    void Error(const QString& error);
    void MaxRoomMembersChanged();
    void NotifyCloseAppConfiguration();
    // The settings open on the given tab (1: audio and video).
    void NotifyOpenAppConfiguration(int tab);
    // The services that need the open main database were set up (once per process).
    void servicesCreated();
    // The start room given on the command line; the room list opens it when it first arrives.
    void startRoomRequested(const QString& roomId);
    // The main database opened on a device without an account (or with the migration
    // choice pending): enrolment takes over.
    void provisioningRequired();
    void AppStateChanged(AppState::Value state);
    // The invitation page shows the new invitation and waits for the user's start.
    void InvitationReceived(const QString& url);
    // The main window comes to the front.
    void NotificationTrayOpenClicked();
    // A new-message notification was pressed: its room is opened and the window comes to the
    // front.
    void NotifyMessageClicked(const QString& roomId);
    void ProvisioningServiceChanged();
    void migrationExportFailedChanged();
    // A mention pill was drawn: editors and messages showing pills lay their text out again,
    // as a picture that arrives late does not resize its line.
    void mentionsUpdated();

private slots:
    void Exit();
    void onDatabaseOpen();
    void ProvisionStateChange(int state);

private:
    void takeActivationLink(const QString& link);
    void offerPendingInvitation();
    void startEnrolmentIfNeeded();
    // What a state of the provisioning service (a ProvisioningService::State) makes of the
    // application state.
    void applyProvisionState(int state);
    void setMigrationExportFailed(bool failed);

    DataFolders folders_;
    std::optional<QString> startRoom_;
    MessengerLifecycle* life_;
    PublishedObjects* objects_;
    bool startRoomArmed_ = false;
    ProcessStarter startProcess_;
    AppState::Value baseState_ = AppState::LOADING;
    std::optional<AppState::Value> override_;
    // The provisioning address of an activation link that came while the device was not
    // waiting for enrolment.
    QString pendingInvitation_;
    QString invitationUrl_;
    QString startError_;
    bool migrationExportFailed_ = false;
    NotificationTray* tray_ = nullptr;
    ProvisioningService* provisioning_ = nullptr;
};
