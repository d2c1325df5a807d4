#pragma once

// Messages of the connection handler, the provisioning handler, the core thread's own
// requests, the HTTP handler and the migration handlers: connecting, provisioning and
// device registration, database export and merge, migration progress and uploads.

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/MessageClass.h"
#include "communication-sdk/MigrationErrorCode.h"
#include "communication-sdk/MigrationExportState.h"
#include "communication-sdk/MigrationImportState.h"
#include "communication-sdk/SecureString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class MigrationAttachmentProgress;
class MigrationDevice;

// --- requests -----------------------------------------------------------------------------

// Registers the account; the transport takes the three values in this order and shows the
// user name as the display name.
VANTOREL_REQUEST(ConnectReq, "ConnectReq", CommonHeaderType::CONNECT_TO_SERVER, RequestThread::Core,
                 (std::string, SipId), (SecureString, Password), (std::string, UserName));

// One of the three downloaded parts of a provisioning has arrived (kind 0, 1 or 2); carries
// the provisioning request being served.
VANTOREL_REQUEST(DownloadUpdate, "DownloadUpdate", CommonHeaderType::DOWNLOAD_UPDATE, RequestThread::Sdk,
                 (std::shared_ptr<ProvisioningReq>, Request), (int32_t, Kind));

// A renewed client certificate is stored: the account registers again with it.
VANTOREL_REQUEST(SetLinphoneTlsDataReq, "SetLinphoneTlsDataReq", CommonHeaderType::SET_TLS_DATA_LINPHONE_CORE,
                 RequestThread::Core);

// Merges the chat database fetched from the source device of a migration into the main one.
VANTOREL_REQUEST(MergeImportedChatDbReq, "MergeImportedChatDbReq", CommonHeaderType::MERGE_DBS,
                 RequestThread::Core, (SecureBytes, DatabaseKey), (std::string, DownloadedDatabasePath),
                 (SecureBytes, DownloadedDatabaseKey));

// Wakes the SDK thread so that its periodic work runs at once.
VANTOREL_REQUEST(PollReq, "PollReq", CommonHeaderType::POLL, RequestThread::Sdk);

// --- responses ----------------------------------------------------------------------------

// One step of a provisioning.
class ProvisioningResp : public Event {
public:
    // state: the progress, 0 to 11
    ProvisioningResp(const RequestPtr& request, int32_t state) : Event(request), mState(state) {}
    ~ProvisioningResp() override = default;
    std::string getName() const override { return "ProvisioningResp"; }

    int32_t getState() const { return mState; }
    // The progress in words, for the log and the application.
    std::string getStateText() const;

private:
    int32_t mState;
};
using ProvisioningRespPtr = std::shared_ptr<ProvisioningResp>;

VANTOREL_RESPONSE(RegisterDeviceResp, "RegisterDeviceResp", (bool, Success));

// The outcome of an activation download: 0, 1 or 2, where 2 comes with the downloaded text,
// which the provisioning handler sets once before it sends the answer.
class TryDownloadProvisioningResp : public Event {
public:
    TryDownloadProvisioningResp(const RequestPtr& request, int32_t state) : Event(request), mState(state) {}
    ~TryDownloadProvisioningResp() override = default;
    std::string getName() const override { return "TryDownloadProvisioningResp"; }

    int32_t getState() const { return mState; }
    std::string getText() const { return mText; }
    void setText(std::string text) { mText = std::move(text); }

private:
    int32_t mState;
    std::string mText;
};
using TryDownloadProvisioningRespPtr = std::shared_ptr<TryDownloadProvisioningResp>;

// Answers both the pause request and the TLS data request of the core thread.
VANTOREL_RESPONSE(SetLinphonePauseStateResp, "SetLinphonePauseStateResp");

// report: empty unless the upload succeeded; then the call log report made from the
// server's answer
class UploadItemResp : public Event {
public:
    UploadItemResp(const RequestPtr& request, bool success, std::string report = std::string())
        : Event(request), mSuccess(success), mReport(std::move(report)) {}
    ~UploadItemResp() override = default;
    std::string getName() const override { return "UploadItemResp"; }

    bool getSuccess() const { return mSuccess; }
    std::string getReport() const { return mReport; }

private:
    bool mSuccess;
    std::string mReport;
};
using UploadItemRespPtr = std::shared_ptr<UploadItemResp>;

// One per state change of a migration. sessionId: copied from the request;
// code: with the error state a MigrationErrorCode, otherwise 0
VANTOREL_RESPONSE(MigrationImportResp, "MigrationImportResp", (MigrationImportState, State),
                  (std::string, SessionId), (int32_t, Code));
VANTOREL_RESPONSE(MigrationExportResp, "MigrationExportResp", (MigrationExportState, State),
                  (std::string, SessionId), (int32_t, Code));

VANTOREL_RESPONSE(MergeImportedChatDbResp, "MergeImportedChatDbResp", (bool, Success));

// One of a series for one export: progress answers with success and a percentage below 100
// while attachments are copied, then the final one. text: the export folder or an error.
VANTOREL_RESPONSE(ExportDatabaseResp, "ExportDatabaseResp", (std::string, Text), (bool, Success),
                  (int32_t, Progress));

// The user's devices that a migration can go to or come from.
class GetMigrationDevicesResp : public Event {
public:
    using Devices = std::vector<std::shared_ptr<MigrationDevice>>;

    // no list: success false
    explicit GetMigrationDevicesResp(const RequestPtr& request) : Event(request), mSuccess(false) {}
    GetMigrationDevicesResp(const RequestPtr& request, Devices devices)
        : Event(request), mDevices(std::move(devices)), mSuccess(true) {}
    ~GetMigrationDevicesResp() override = default;
    std::string getName() const override { return "GetMigrationDevicesResp"; }

    Devices getDevices() const { return mDevices; }
    bool getSuccess() const { return mSuccess; }

private:
    Devices mDevices;
    bool mSuccess;
};
using GetMigrationDevicesRespPtr = std::shared_ptr<GetMigrationDevicesResp>;

// --- notifications ------------------------------------------------------------------------

// state: the registration status, 0 offline, 1 online, 2 maintenance
VANTOREL_EVENT(RegistrationEvent, "RegistrationEvent", CommonHeaderType::REGISTRATION, (int32_t, State));

// progress: the total and remaining attachments of the running migration
VANTOREL_EVENT(MigrationAttachmentUpdate, "MigrationAttachmentUpdate", CommonHeaderType::MIGRATION_ATTACHMENT,
               (std::shared_ptr<MigrationAttachmentProgress>, Progress));

} // namespace vantorel
