#pragma once

#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationAttachmentProgress.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class DesktopMessenger;

// Enrols the device and carries the user's side of a device migration: QML's actions
// (use an invitation, import or skip the migration, cancel the attachment transfer) become
// calls of the SDK, and the SDK's answers and events become the service's state, the
// migration session id and the attachment progress. The controller creates one while an
// enrolment or a migration is under way and drops it at Done. GUI thread only; the SDK's
// answers reach it through onGui, so that an answer after the service is gone does nothing.
class ProvisioningService : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(State state READ state NOTIFY provisioningStateChanged)
    Q_PROPERTY(QVariant sessionId READ sessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(int attachmentsTransferred READ attachmentsTransferred NOTIFY attachmentProgressed)
    Q_PROPERTY(int totalAttachments READ totalAttachments NOTIFY attachmentProgressed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY attachmentProgressed)
public:
    // The keys are read by the controller's log, so they keep their historic spelling.
    enum State {
        Unprovisoned = 0,
        Provisoning = 1,
        MigrationAvailable = 2,
        Usable = 3,
        Failed = 4,
        MigrationExport = 5,
        MigrationExportDelay = 6,
        MigrationExportingAttachments = 7,
        Done = 8,
        // The export could not start (no new device waits under the code).
        MigrationExportFailed = 9,
    };
    Q_ENUM(State)

    // How long an export waits after the registration came online before it shows the
    // attachment transfer.
    static constexpr int kExportDelayMilliseconds = 10'000;
    // The SDK's start-up state while it waits for the user's migration choice.
    static constexpr int kMigrationChoicePending = 4;

    // At start-up: the state follows the account (not provisioned, migration choice pending,
    // or usable).
    ProvisioningService(DesktopMessenger* messenger, QObject* parent);
    // On the old device of a migration: starts the export under the code the user entered.
    ProvisioningService(DesktopMessenger* messenger, const QString& sessionId, QObject* parent);

    State state() const { return state_; }
    QVariant sessionId() const { return sessionId_.isNull() ? QVariant() : QVariant(sessionId_); }
    int attachmentsTransferred() const { return progress_ ? progress_->getDone() : 0; }
    int totalAttachments() const { return progress_ ? progress_->getTotal() : 0; }
    bool downloading() const { return progress_ && progress_->isImport(); }

    // An invitation link as the user typed it: its invitation is downloaded.
    void provision(const QString& url);
    // Provisioning data (a JSON object with the provisioning "url"): the device enrols there.
    void doProvisioning(const QString& data);

    Q_INVOKABLE void skipMigration();
    Q_INVOKABLE void startMigration();
    Q_INVOKABLE void cancelMigration();

signals:
    void provisioningStateChanged(ProvisioningService::State state);
    void sessionIdChanged();
    void attachmentProgressed();
    void provisionDownloaded(vantorel::TryDownloadProvisioningRespPtr response);
    void provisionCompleted(vantorel::ProvisioningRespPtr response);
    void deviceMigrationPossibleResult(vantorel::GetMigrationDevicesRespPtr response);

private slots:
    void handleProvisionDownload(const vantorel::TryDownloadProvisioningRespPtr& response);
    void handleProvisionCompleted(const vantorel::ProvisioningRespPtr& response);
    void handleMigrationPossibleResult(const vantorel::GetMigrationDevicesRespPtr& response);
    void onAttachmentProgress(const vantorel::MigrationAttachmentUpdatePtr& update);
    void onRegistration(const vantorel::RegistrationEventPtr& event);
    void onRegistrationDelayFinished();

private:
    ProvisioningService(DesktopMessenger* messenger, State initial, QObject* parent);
    static State initialState(DesktopMessenger* messenger);
    void setState(State state);
    void handleImportAnswer(const vantorel::MigrationImportRespPtr& response);
    void UpdateAttachmentProgress(std::shared_ptr<vantorel::MigrationAttachmentProgress> record);

    DesktopMessenger* messenger_;
    State state_;
    QString sessionId_;
    std::shared_ptr<vantorel::MigrationAttachmentProgress> progress_;
};
