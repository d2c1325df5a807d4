/*
 * Drives the enrolment of a device and the transfer of history between devices as a state machine
 * around state_. Enrolment runs from provision through the downloaded invitation to doProvisioning
 * and then to the question whether another device can supply history; the export constructor
 * enters at MigrationExport instead. SDK answers arrive in callbacks, which are cast to their
 * class and passed to handlers that choose the next state. Registration events and attachment
 * progress from the messenger move both kinds of instance on, and setState announces the changes.
 */
#include "tavimo/services/ProvisioningService.h"

#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/bridge/GuiCall.h"
#include "tavimo/bridge/SdkCall.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

namespace {
constexpr int kDownloadInvalid = 0;
constexpr int kDownloadFailed = 1;
constexpr int kDownloadReceived = 2;
constexpr int kAlreadyProvisioned = 0;
constexpr int kProvisioningDone = 10;
constexpr int kProvisioningError = 11;
constexpr int kRegistrationOnline = 1;

const char* stateKey(ProvisioningService::State state) {
    return QMetaEnum::fromType<ProvisioningService::State>().valueToKey(state);
}

// An SDK answer as its class; empty when it is of another class.
template <class Response> std::shared_ptr<Response> answerAs(const vantorel::EventPtr& event) {
    // Also gives an empty pointer for an empty event, so the handlers need one null check for both
    // cases.
    return std::dynamic_pointer_cast<Response>(event);
}
} // namespace

// Shared by the two public constructors: enrolment and export alike depend on registration and
// attachment progress.
ProvisioningService::ProvisioningService(DesktopMessenger* messenger, State initial, QObject* parent)
    : QObject(parent), messenger_(messenger), state_(initial) {
    connect(messenger_, &DesktopMessenger::migrationAttachmentUpdate, this, &ProvisioningService::onAttachmentProgress);
    connect(messenger_, &DesktopMessenger::RegistrationEvent, this, &ProvisioningService::onRegistration);
}

// The enrolment steps are linked through the object's own signals, so each answer is visible
// outside and also reaches its handler. The initial state is read before any member exists, hence
// the messenger is passed as an argument.
ProvisioningService::ProvisioningService(DesktopMessenger* messenger, QObject* parent)
    : ProvisioningService(messenger, initialState(messenger), parent) {
    connect(this, &ProvisioningService::provisionDownloaded, this, &ProvisioningService::handleProvisionDownload);
    connect(this, &ProvisioningService::provisionCompleted, this, &ProvisioningService::handleProvisionCompleted);
    connect(this, &ProvisioningService::deviceMigrationPossibleResult, this,
            &ProvisioningService::handleMigrationPossibleResult);
}

ProvisioningService::ProvisioningService(DesktopMessenger* messenger, const QString& sessionId, QObject* parent)
    : ProvisioningService(messenger, MigrationExport, parent) {
    sessionId_ = sessionId;
    // The code lets a new device take this account's history: it stays out of the log.
    qDebug() << "Starting export with sessionId: (" << sessionId.size() << "characters )";
    callSdk("Starting the migration export", [&] {
        messenger_->startMigrationExport(sessionId.toStdString(), onGui(this, [this](const vantorel::EventPtr& event) {
            const auto response = answerAs<vantorel::MigrationExportResp>(event);
            if (!response) {
                qDebug() << "MigrateExportStart response: none";
                return;
            }
            qDebug() << "MigrateExportStart response:" << response->getState() << ", err:" << response->getCode();
            // An error counts as a failed export just while the state is still MigrationExport.
            // Once registration has moved it to MigrationExportDelay or beyond, a late error is
            // logged and changes nothing.
            if (response->getState() == vantorel::MigrationExportStateError && state_ == MigrationExport) {
                setState(MigrationExportFailed);
            }
        }));
    });
}

// Asks for enrolment first, since the startup state matters just for an enrolled account. If the
// SDK call fails, the answer is Usable.
ProvisioningService::State ProvisioningService::initialState(DesktopMessenger* messenger) {
    return callSdk("Reading the account state", Usable, [messenger] {
        if (!messenger->isProvisioned(false)) {
            return Unprovisoned;
        }
        return messenger->getStartupState() == kMigrationChoicePending ? MigrationAvailable : Usable;
    });
}

void ProvisioningService::setState(State state) {
    // Setting the same state again stays silent. The member changes before the signal, so a slot
    // that reads the state sees the new one.
    if (state_ != state) {
        state_ = state;
        emit provisioningStateChanged(state);
    }
}

// ---- Enrolment ----

void ProvisioningService::provision(const QString& url) {
    qInfo() << "Provisioning started";
    // Input of white space alone becomes empty here and ends in Failed without a request.
    const QByteArray trimmed = url.trimmed().toUtf8();
    if (trimmed.isEmpty()) {
        qDebug() << "Provisioning url is empty";
        setState(Failed);
        return;
    }
    const bool asked = callSdk("Downloading the invitation", [&] {
        messenger_->tryDownloadProvisioning(
            trimmed.toStdString(), onGui(this, [this](const vantorel::EventPtr& event) {
                emit provisionDownloaded(answerAs<vantorel::TryDownloadProvisioningResp>(event));
            }));
    });
    // Provisoning means no more than that the request went out; handleProvisionDownload decides
    // how it ends.
    setState(asked ? Provisoning : Failed);
}

void ProvisioningService::handleProvisionDownload(const vantorel::TryDownloadProvisioningRespPtr& response) {
    if (!response) {
        qWarning() << "The invitation's answer arrived empty";
        setState(Failed);
        return;
    }
    switch (response->getState()) {
    case kDownloadInvalid:
    case kDownloadFailed:
        qInfo() << "Provision is invalid";
        setState(Failed);
        break;
    case kDownloadReceived:
        // The downloaded text is the JSON that doProvisioning reads the address from. States other
        // than these three leave the current state alone.
        doProvisioning(QString::fromStdString(response->getText()));
        break;
    default:
        break;
    }
}

void ProvisioningService::doProvisioning(const QString& data) {
    QJsonParseError error{};
    // The brackets turn the data into an array: {"url":"x"} becomes [{"url":"x"}], a list with one
    // object. Data of several objects separated by commas parses as well, and the first one is
    // used.
    const QJsonDocument document =
        QJsonDocument::fromJson((QLatin1Char('[') + data + QLatin1Char(']')).toUtf8(), &error);
    const QVariantList objects = document.toVariant().toList();
    // Data of white space alone parses to an empty list: no invitation to follow.
    if (error.error != QJsonParseError::NoError || objects.isEmpty()) {
        setState(Failed);
        return;
    }
    const QString url = objects.first().toMap().value(QStringLiteral("url")).toString();
    const bool asked = callSdk("Provisioning", [&] {
        messenger_->doProvisioning(url.toStdString(), onGui(this, [this](const vantorel::EventPtr& event) {
                                       emit provisionCompleted(answerAs<vantorel::ProvisioningResp>(event));
                                   }));
    });
    // The device's key is made first, which takes seconds: the loading state shows from the
    // press on.
    setState(asked ? Provisoning : Failed);
}

// Answers may report intermediate steps: those fall to the default branch, which logs their text
// and keeps the loading state.
void ProvisioningService::handleProvisionCompleted(const vantorel::ProvisioningRespPtr& response) {
    if (!response) {
        qWarning() << "A provisioning answer arrived empty";
        setState(Failed);
        return;
    }
    switch (response->getState()) {
    case kAlreadyProvisioned:
        setState(Usable);
        break;
    case kProvisioningDone:
        qInfo() << "Main provisoning done, migration maybe next";
        // The state stays Provisoning while the devices are listed; handleMigrationPossibleResult
        // picks the next one.
        callSdk("Listing the migration devices", [this] {
            messenger_->getMigrationDevices(onGui(this, [this](const vantorel::EventPtr& event) {
                emit deviceMigrationPossibleResult(answerAs<vantorel::GetMigrationDevicesResp>(event));
            }));
        });
        break;
    case kProvisioningError:
        qInfo() << "Error while provisioning";
        setState(Failed);
        break;
    default:
        qInfo().noquote() << "Provisioning state:" << QString::fromStdString(response->getStateText());
        break;
    }
}

// ---- Migration ----

void ProvisioningService::handleMigrationPossibleResult(const vantorel::GetMigrationDevicesRespPtr& response) {
    // A missing answer is treated like an empty device list.
    const bool found = response && !response->getDevices().empty();
    qDebug() << "Migration source found: " << found;
    if (found) {
        setState(MigrationAvailable);
    } else {
        // skipMigration sets Provisoning itself, so Usable has to follow it; in the reverse order
        // the loading state would remain.
        skipMigration();
        setState(Usable);
    }
}

void ProvisioningService::skipMigration() {
    qDebug() << "Skipping migration";
    // Shows the loading state until a later step, such as the online registration event, moves it
    // on.
    setState(Provisoning);
    callSdk("Skipping the migration", [this] { messenger_->skipMigration(); });
}

// A request that went out changes no state here; handleImportAnswer takes over with the answer,
// and a request that could not be made ends in Failed at once.
void ProvisioningService::startMigration() {
    const bool asked = callSdk("Starting the migration import", [this] {
        messenger_->startMigrationImport(onGui(this, [this](const vantorel::EventPtr& event) {
            handleImportAnswer(answerAs<vantorel::MigrationImportResp>(event));
        }));
    });
    if (!asked) {
        setState(Failed);
    }
}

void ProvisioningService::handleImportAnswer(const vantorel::MigrationImportRespPtr& response) {
    // The null test must come first, as the code is read from the response. The log shows -1 for
    // an empty answer.
    if (!response || response->getCode() != 0) {
        qCritical() << "Migration import failed" << (response ? response->getCode() : -1);
        setState(Failed);
        return;
    }
    const QString sessionId = QString::fromStdString(response->getSessionId());
    // A repeated answer with the same id emits nothing, so the displayed id is refreshed just when
    // it differs.
    if (sessionId != sessionId_) {
        // The user reads the id off the screen; the log only notes that it changed.
        qDebug() << "new sessionId: (" << sessionId.size() << "characters )";
        sessionId_ = sessionId;
        emit sessionIdChanged();
    }
}

void ProvisioningService::cancelMigration() {
    qInfo() << "Canceling migration";
    callSdk("Cancelling the migration", [this] { messenger_->cancelMigration(); });
    // Null drops the kept progress record and takes the state to Done.
    UpdateAttachmentProgress(nullptr);
}

void ProvisioningService::onRegistration(const vantorel::RegistrationEventPtr& event) {
    if (!event || event->getState() != kRegistrationOnline) {
        return;
    }
    // An exporting device waits kExportDelayMilliseconds before it shows the attachment phase; in
    // other states, coming online means the account is usable.
    if (state_ == MigrationExport) {
        QTimer::singleShot(kExportDelayMilliseconds, this, &ProvisioningService::onRegistrationDelayFinished);
        setState(MigrationExportDelay);
    } else if (state_ != Usable) {
        setState(Usable);
    }
    // Comes last because it can move the state to Done when no attachments are left, which the
    // assignments above would overwrite.
    UpdateAttachmentProgress(callSdk("Reading the migration status",
                                     std::shared_ptr<vantorel::MigrationAttachmentProgress>(),
                                     [this] { return messenger_->getMigrationStatus(); }));
}

void ProvisioningService::onRegistrationDelayFinished() {
    // The single shot is not cancelled when the state changes during the delay, for instance to
    // Done, so the state is checked again before it is advanced.
    if (state_ == MigrationExportDelay) {
        setState(MigrationExportingAttachments);
    } else {
        qInfo() << "RegistrationDelayFinished with unexpected state" << stateKey(state_) << "sus!";
    }
}

void ProvisioningService::onAttachmentProgress(const vantorel::MigrationAttachmentUpdatePtr& update) {
    UpdateAttachmentProgress(update ? update->getProgress() : nullptr);
}

// Keeps a record just while work is left: 3 of 10 is stored, whereas 10 of 10, 0 of 0 or no record
// at all clears progress_ and sets Done. The signal follows in both cases, after the member has
// its new value.
void ProvisioningService::UpdateAttachmentProgress(std::shared_ptr<vantorel::MigrationAttachmentProgress> record) {
    if (record && record->getDone() != record->getTotal()) {
        qDebug().nospace() << "AttachmentProgress: " << record->getDone() << "/" << record->getTotal() << " Working";
        // The log line above has to come before this move, which leaves record empty.
        progress_ = std::move(record);
    } else {
        qDebug() << "AttachmentProgress: nullptr";
        progress_.reset();
        setState(Done);
    }
    emit attachmentProgressed();
}
