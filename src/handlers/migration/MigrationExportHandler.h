#pragma once

// The export side of a device migration, on the device that holds the account today. It
// pauses the SIP core, fetches the new device's migration certificate, uploads a copy of the
// main database and the database key packed for that certificate, marks every attachment for
// transfer, reports the main part as done (the SIP core runs again from then on) and uploads
// the attachment files one at a time, newest message first, until none is left.
//
// Every step runs on the SDK thread; a step either moves on at once through goToState or
// starts one server exchange whose answer (on the HTTP task thread) moves on. The pause's
// answer arrives on the output thread. Each move persists the step first, so an interrupted
// export resumes where it stood.

#include "communication-sdk/MigrationExportState.h"
#include "communication-sdk/SecureString.h"
#include "handlers/migration/MigrationHandler.h"
#include "http/HttpHandler.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {

class Attachment;

class MigrationExportHandler : public MigrationHandler {
public:
    using RequestPtr = std::shared_ptr<MigrationBaseReq>;
    using DoneCallback = HttpHandler::DoneCallback;
    using UploadErrorCallback = HttpHandler::ErrorCallback;

    // A JSON answer of this size or more counts as a failure, whatever its status.
    static constexpr std::size_t kMaxJsonAnswerSize = 8500;
    // Uploaded in place of an attachment whose file is gone, below the temporary directory.
    static constexpr const char* kEmptyFileName = "/empty.bin";

    MigrationExportHandler(std::shared_ptr<MessengerImpl> engine, std::shared_ptr<Database> database,
                           std::shared_ptr<ServiceLocator> serviceLocator);
    ~MigrationExportHandler() override;

    bool isAllDone(const RequestPtr& request) override;
    void onCancelled(const RequestPtr& request) override;
    void restoreState(const RequestPtr& request) override;
    void retryStep() override;
    void onError(const RequestPtr& request, std::int32_t code, const std::string& text) override;
    void handleMigrationReq(const RequestPtr& request) override;

    // Asks the core thread to pause the SIP core; its answer enters FetchMigCert.
    void pauseLinphone(const RequestPtr& request);
    // Hands a MigrationExportResp for the request to the output thread: to the request's
    // callback, or to the listener when it has none (a resumed export).
    void sendExportUpdate(const RequestPtr& request, MigrationExportState state, std::int32_t code);

    // ---- The server exchanges, one per step ----
    void handleDownloadMigCerts(const RequestPtr& request);
    // After the step made the migration copy.
    void handleUploadChatDb(const RequestPtr& request);
    void handleUploadDbKeyPack(const RequestPtr& request);
    // The next attachment, or AllDone when none is left.
    void handleUploadAttachments(const RequestPtr& request);
    void uploadAttachment(const std::string& sessionId, const std::string& attachmentId, const std::string& filePath,
                          DoneCallback onDone, UploadErrorCallback onError);
    // A multipart upload: "request_data" holding the object, the file under the field name.
    void uploadFile(const std::string& filePath, const std::string& endpoint, const std::string& fieldName,
                    const nlohmann::json& requestData, DoneCallback onDone, UploadErrorCallback onError);

private:
    std::shared_ptr<MigrationExportHandler> self() {
        return std::static_pointer_cast<MigrationExportHandler>(shared_from_this());
    }
    void startExport(const RequestPtr& request);
    void uploadMigrationCopy(const RequestPtr& request);
    void setMigrationDone(bool done);
    void onMigCertsAnswer(const RequestPtr& request, const HttpResponse& response);
    void onAttachmentUploaded(const RequestPtr& request, const std::string& attachmentId);
    void onAttachmentFailed(const RequestPtr& request, const std::string& attachmentId, int error);
    // The attachment's own file, or the empty file (made afresh) when it is gone.
    std::string fileToUpload(const Attachment& attachment);
    SecureBytes prefixedDbKey() const;
    static bool isSuccessful(const HttpResponse& response);
};

} // namespace vantorel
