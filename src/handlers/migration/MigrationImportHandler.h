#pragma once

// The import side of a device migration, on the newly enrolled device: it opens a migration
// session, uploads this device's certificate, waits for the old device's database-key pack,
// fetches and merges the old device's chat database, reports the main part as done and then
// downloads the attachments one at a time before it closes the session.
//
// Threads: every step runs on the SDK thread (handleMigrationReq); the answers of the HTTP
// requests arrive on the HTTP task thread and the merge's answer on the output thread, and
// each moves the import on through goToState, onError or scheduleRetry. One import request
// object is carried through all steps of a run, used by one thread at a time.

#include "communication-sdk/MigrationImportState.h"
#include "communication-sdk/SecureString.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/migration/MigrationImportStateInternal.h"
#include "messenger/requests/MigrationRequests.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {

class Attachment;
class Event;
class HttpResponse;

class MigrationImportHandler : public MigrationHandler {
public:
    // Key packs of this size and more are refused.
    static constexpr std::size_t kMaxDbKeyPackSize = 8500;
    // The old device's chat database, in the engine's temporary folder.
    static constexpr const char* kFetchedChatDbName = "fetchedChatDb.sqlite";
    // The old device usually uploads its key pack seconds after this device's certificate
    // went up, and its attachments while this device merges: what is not there yet is asked
    // for again at this pace for a while, then every retry interval.
    static constexpr std::chrono::milliseconds kFastRetryDelay{1000};
    static constexpr std::chrono::minutes kFastKeyPackPolling{2};
    static constexpr int kFastAttachmentRetries = 10;
    // Failed attachment downloads in a row, without one arriving in between, after which an
    // attachment that fails again counts as missing: the import ends instead of retrying for ever.
    static constexpr int kMaxFailuresWithoutProgress = 30;

    using MigrationHandler::MigrationHandler;
    ~MigrationImportHandler() override = default;

    bool isAllDone(const std::shared_ptr<MigrationBaseReq>& request) override;
    void onCancelled(const std::shared_ptr<MigrationBaseReq>& request) override;
    void restoreState(const std::shared_ptr<MigrationBaseReq>& request) override;
    void retryStep() override;
    void onError(const std::shared_ptr<MigrationBaseReq>& request, std::int32_t code,
                 const std::string& text) override;
    void handleMigrationReq(const std::shared_ptr<MigrationBaseReq>& request) override;

    // Sends the application an import update with the request's session id.
    void sendImportUpdate(const MigrationImportReqPtr& request, MigrationImportState state, std::int32_t code);

private:
    // ---- Steps (MigrationImportHandler.cpp) ----
    void runStep(const MigrationImportReqPtr& request);
    void beginImport(const MigrationImportReqPtr& request);
    void fetchKeyPackStep(const MigrationImportReqPtr& request);
    void finishMainPart(const MigrationImportReqPtr& request);
    void endInError(const MigrationImportReqPtr& request);
    // "Migration done" is set: the device is in normal use.
    bool isMainPartDone() const;
    int startupState() const;
    void setStartupState(int state) const;

    // ---- Transfers (MigrationImportHandlerTransfers.cpp) ----
    void handleStartSession(const MigrationImportReqPtr& request);
    void handleUploadMigCert(const MigrationImportReqPtr& request);
    void handleDownloadEncDbKey(const MigrationImportReqPtr& request);
    void handleDownloadChatDb(const MigrationImportReqPtr& request);
    void startMergingChatDbs(const MigrationImportReqPtr& request);
    void handleDownloadAttachments(const MigrationImportReqPtr& request);
    void handleEndSession(const MigrationImportReqPtr& request);

protected:
    // ---- What the answers do (protected for tests that hand in answers of their own) ----
    void onSessionStarted(const MigrationImportReqPtr& request, const HttpResponse& response);
    void onKeyPackAnswer(const MigrationImportReqPtr& request, const HttpResponse& response);
    void onChatDbAnswer(const MigrationImportReqPtr& request, const HttpResponse& response);
    void onMergeAnswer(const MigrationImportReqPtr& request, const std::shared_ptr<Event>& answer);
    void onAttachmentAnswer(const MigrationImportReqPtr& request, const std::shared_ptr<Attachment>& attachment,
                            const HttpResponse& response);
    void onAttachmentFailed(const MigrationImportReqPtr& request, const std::shared_ptr<Attachment>& attachment,
                            const std::string& reason);
    // Marks the attachment as missing, reports the progress and goes on with the next one.
    void giveUpAttachment(const MigrationImportReqPtr& request, const std::shared_ptr<Attachment>& attachment);

private:
    // Sends the JSON body; every answer goes to onAnswer, a failure to get one to onError
    // with code 1 and the text followed by the failure's code.
    void sendStep(const MigrationImportReqPtr& request, const std::string& endpoint, const nlohmann::json& body,
                  const std::string& transportFailure, std::function<void(const HttpResponse&)> onAnswer);
    // The database key in the pack, for this device's private key and the request's session;
    // empty when it cannot be read.
    std::shared_ptr<MigrationImportHandler> self();
    SecureBytes readKeyPack(const MigrationImportReqPtr& request) const;
    // Why the request's pack was not signed by a device of this user ("" when it was).
    std::string keyPackSignerRefusal(const MigrationImportReqPtr& request) const;
    // The wait before the key pack is asked for again (fast at first, then the retry interval).
    std::chrono::milliseconds keyPackPollDelay();
    std::string fetchedChatDbPath() const;
    nlohmann::json sessionBody(const MigrationImportReqPtr& request) const;

    // ---- Where a moved attachment's file goes (MigrationImportHandlerAttachmentPath.cpp) ----
    // This device's own file for the attachment: the folder and name that the chat handling
    // gives a received attachment, the id cleaned of separators, ".." and control characters.
    // Empty when no name is left or the path would leave the folder. The path that the old
    // device's database names never decides where this device writes.
    std::string ownAttachmentPath(const Attachment& attachment) const;

    // The WaitingForExport update goes out once per run of the handler (SDK thread only).
    bool waitingForExportReported = false;
    // When the first "not there yet" answer for the key pack came (retry clock ticks; 0 none).
    std::atomic<std::chrono::steady_clock::rep> keyPackWaitStart_{0};
    // Attachment downloads failed since the last one that arrived.
    std::atomic<int> failuresWithoutProgress_{0};
};

} // namespace vantorel
