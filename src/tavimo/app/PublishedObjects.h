#pragma once

#include <QObject>
#include <QString>

class AttachmentsModel;
class CallService;
class ConnectivityService;
class ContactCache;
class ContactService;
class DesktopMessenger;
class DialogManager;
class FeatureRepository;
class LogMaintenance;
class NotificationService;
class RoomService;
class Router;
class SystemService;

// The objects that the controller publishes to QML, made over the messenger and owned here:
// the notification service at once (before the messenger starts, as the room service shows
// its new messages through it); the feature table, the contact cache, the dialogs and the
// router on first use; the services that need the open main database once it first opened,
// each given what it uses. GUI thread only.
class PublishedObjects : public QObject {
    Q_OBJECT
public:
    // The decrypted attachment copies of the room service go to the temporary folder.
    PublishedObjects(DesktopMessenger* messenger, QString temporaryAttachments, QObject* parent);
    ~PublishedObjects() override;

    NotificationService* notifications() const { return notifications_; }
    FeatureRepository* features();
    // The one contact per participant id for the run.
    ContactCache* contactCache();
    DialogManager* dialogManager();
    // The one navigation of the program.
    Router* router();
    // The attachments of every room; made on first use, which starts its full load.
    AttachmentsModel* attachmentsModel();
    // Null until createServices made them.
    ConnectivityService* connectivity() const { return connectivity_; }
    ContactService* contacts() const { return contacts_; }
    SystemService* system() const { return system_; }
    RoomService* rooms() const { return rooms_; }
    CallService* calls() const { return calls_; }

    // Runs at each database-open notice (the first start and each start after a deep sleep
    // reopened the databases); what it makes is made once for the process, with the log
    // folder's daily upkeep.
    void createServices();
    // Opens the room of the room list on the router; logged when there is none.
    void openRoom(const QString& roomId);

signals:
    // The services that need the open main database were made (once per process).
    void servicesCreated();
    // The connectivity service's: the audio devices are not set up, an error to show.
    void audioDevicesNeedConfiguration();
    void error(const QString& error);
    // The feature table's room size limit changed.
    void roomSizeLimitChanged();

private:
    // The call service, with the incoming-call notification's Answer and Reject.
    void createCallService();

    DesktopMessenger* messenger_;
    QString temporaryAttachments_;
    NotificationService* notifications_;
    FeatureRepository* features_ = nullptr;
    ContactCache* contactCache_ = nullptr;
    DialogManager* dialogManager_ = nullptr;
    Router* router_ = nullptr;
    AttachmentsModel* attachmentsModel_ = nullptr;
    ConnectivityService* connectivity_ = nullptr;
    ContactService* contacts_ = nullptr;
    SystemService* system_ = nullptr;
    RoomService* rooms_ = nullptr;
    CallService* calls_ = nullptr;
    LogMaintenance* logMaintenance_ = nullptr;
    bool servicesCreated_ = false;
};
