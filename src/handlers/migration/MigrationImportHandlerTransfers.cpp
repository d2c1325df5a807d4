/*
 * Runs the importing side of a device migration against the server: open a session, upload this
 * device's certificate, wait for the old device's key pack, fetch the chat database, merge it,
 * fetch the attachments one at a time and close the session. A handler sends its request and
 * returns; the callback checks the answer and calls goToState for the next step or onError. The
 * request object carries the session id and the key pack between the steps, so both must be set
 * before a later step reads them. Attachments differ: a failed one is put off or given up and the
 * loop goes on.
 */
#include "handlers/migration/MigrationImportHandler.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/migration/MigrationFuncs.h"
#include "handlers/state/ServiceLocator.h"
#include "http/HttpResponse.h"
#include "messenger/MessengerImpl.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "threads/CoreThread.h"

#include "communication-sdk/AttachmentMigrationStatus.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

// Only the key pack step reads 404 as "not yet" and keeps asking. For the chat database it is an
// error like any other status, and for an attachment it counts as one more failure.
constexpr int kStatusNotFound = 404;

// Returns false both when the write fails and when the path handling throws, so the caller has one
// case to handle and no exception leaves the answer callback. The parent folder comes first
// because the attachment folder may not exist yet on a new device.
bool storeAttachmentFile(const std::string& path, const SecureBytes& content) {
    try {
        FileUtils::createParentDirectories(path);
        return FileUtils::writeFile(path, content);
    } catch (const std::exception& failure) {
        // A path that is no UTF-8 text; the caller reports the failure.
        VLOG_ERROR("Migration: storing %s failed: %s", path.c_str(), failure.what());
        return false;
    }
}

// Joins the step's prefix and the status: "MigCert upload failed: " and 503 give "MigCert upload
// failed: HTTPS failure: 503".
std::string httpsFailure(const std::string& prefix, const HttpResponse& response) {
    return prefix + "HTTPS failure: " + std::to_string(response.getStatus());
}

} // namespace

// Common path of the steps whose failure ends the import. Without any HTTP answer it reports
// onError itself, ending the text with "no answer" or the error's number; an answer with any
// status, also 404 or 500, goes to onAnswer, which must check the status.
void MigrationImportHandler::sendStep(const MigrationImportReqPtr& request, const std::string& endpoint,
                                      const nlohmann::json& body, const std::string& transportFailure,
                                      std::function<void(const HttpResponse&)> onAnswer) {
    auto self = this->self();
    // The callbacks run after this call has returned, so they hold copies: self keeps the handler
    // alive until the answer is in, and the request and the failure text are captured by value for
    // the same reason.
    sendJsonRequest(
        request, endpoint, body,
        [onAnswer = std::move(onAnswer), self, request, transportFailure](std::shared_ptr<HttpResponse> response) {
            if (response) {
                onAnswer(*response);
            } else {
                self->onError(request, MigrationErrorTransfer, transportFailure + "no answer");
            }
        },
        [self, request, transportFailure](HttpError error) {
            self->onError(request, MigrationErrorTransfer, transportFailure + std::to_string(static_cast<int>(error)));
        });
}

// The handler must be owned by a shared_ptr, otherwise shared_from_this throws. The cast is needed
// because the pointer comes back as the base class's type.
std::shared_ptr<MigrationImportHandler> MigrationImportHandler::self() {
    return std::static_pointer_cast<MigrationImportHandler>(shared_from_this());
}

// Body shared by the steps after the session start. It reads the id from the request, not from the
// database, so setSessionId must have run before; callers add their own fields to the returned
// object.
nlohmann::json MigrationImportHandler::sessionBody(const MigrationImportReqPtr& request) const {
    return {{"session_id", request->getSessionId()}, {"user_id", getUserId()}};
}

// ---- Idle: the session ----

void MigrationImportHandler::handleStartSession(const MigrationImportReqPtr& request) {
    auto self = this->self();
    // Only the user id is sent here, not sessionBody: the session id does not exist until the
    // server has answered this request.
    sendStep(request, "migration-start-session", {{"user_id", getUserId()}}, "handleStartSession: Failure: ",
             [self, request](const HttpResponse& response) { self->onSessionStarted(request, response); });
}

void MigrationImportHandler::onSessionStarted(const MigrationImportReqPtr& request, const HttpResponse& response) {
    if (response.getStatus() != kHttpStatusOk) {
        onError(request, MigrationErrorTransfer, httpsFailure("handleStartSession() Failed: ", response));
        return;
    }
    std::string sessionId;
    try {
        // Parsing throws on bad JSON, at() when "session_id" is absent and get() when it is not a
        // string. All three are std::exception and end in the one handler below, so nothing is
        // stored from a malformed answer.
        const nlohmann::json answer = nlohmann::json::parse(response.getBodyAsString(), nullptr, true, false);
        sessionId = answer.at("session_id").get<std::string>();
    } catch (const std::exception& failure) {
        onError(request, MigrationErrorTransfer, std::string("handleStartSession() Failed: JSON failure: ") + failure.what());
        return;
    }
    // The id is set on the request and stored before goToState, since the next step's body already
    // needs it and a restart can only find the stored copy.
    request->setSessionId(sessionId);
    storeSessionId(sessionId);
    VLOG(1, "Migration: Session successfully started");
    sendImportUpdate(request, MigrationImportStateStarted, 0);
    goToState(MigrationImportStateInternalUploadMigCert, request);
}

// ---- UploadMigCert ----

void MigrationImportHandler::handleUploadMigCert(const MigrationImportReqPtr& request) {
    const auto locator = serviceLocator();
    const auto credentials = locator ? locator->get<KeysAndCertificatesHandler>() : nullptr;
    nlohmann::json body = sessionBody(request);
    body["migration_certificate"] = credentials ? credentials->getClientCertificate() : std::string();
    auto self = this->self();
    sendStep(request, "migration-certificate-upload", body, "MigCert upload failed: Curl failure: ",
             [self, request](const HttpResponse& response) {
                 if (response.getStatus() != kHttpStatusOk) {
                     self->onError(request, MigrationErrorTransfer, httpsFailure("MigCert upload failed: ", response));
                     return;
                 }
                 VLOG(1, "Migration: MigCert successfully uploaded");
                 self->goToState(MigrationImportStateInternalFetchEncDbKey, request);
             });
}

// ---- FetchEncDbKey ----

void MigrationImportHandler::handleDownloadEncDbKey(const MigrationImportReqPtr& request) {
    // Entered again for each poll: the same request is repeated until the old device's pack is
    // there or the answer is an error.
    auto self = this->self();
    sendStep(request, "migration-dbkey-download", sessionBody(request), "DbKey fetch: Failed: Curl failure: ",
             [self, request](const HttpResponse& response) { self->onKeyPackAnswer(request, response); });
}

void MigrationImportHandler::onKeyPackAnswer(const MigrationImportReqPtr& request, const HttpResponse& response) {
    if (response.getStatus() == kStatusNotFound) {
        // The old device has not uploaded its pack yet. Logged once the retry is scheduled, so
        // that whoever reads the line knows when the wait began.
        const auto delay = keyPackPollDelay();
        scheduleRetry(request, delay);
        VLOG(1, "File not found yet... retry in %lld ms", static_cast<long long>(delay.count()));
        return;
    }
    const SecureBytes& body = response.getBodyBytes();
    // The size limit is exclusive: a pack of exactly kMaxDbKeyPackSize bytes is refused. The check
    // comes before the bytes are copied into the request.
    if (response.getStatus() != kHttpStatusOk || body.size() >= kMaxDbKeyPackSize) {
        onError(request, MigrationErrorTransfer, httpsFailure("DbKey fetch: Failed: ", response));
        return;
    }
    VLOG(1, "Migration: DbKey is successfully fetched");
    // The pack is binary, so the string is built from the byte range and keeps zero bytes. It must
    // be on the request before the two checks, because readKeyPack and keyPackSignerRefusal both
    // read it from there.
    request->setDbKeyPack(std::string(body.begin(), body.end()));
    // Only checked here; the merge reads the pack again.
    if (readKeyPack(request).empty()) {
        request->setDbKeyPack("");
        onError(request, MigrationErrorTransfer, "DbKey fetch: Fetched DB key could not be decrypted");
        return;
    }
    // An empty text means the signer is accepted; anything else is the reason for the refusal. The
    // pack is cleared on refusal, so a merge started with this request later stops at its own
    // check for an empty pack.
    if (const std::string refusal = keyPackSignerRefusal(request); !refusal.empty()) {
        request->setDbKeyPack("");
        onError(request, MigrationErrorNotFromOwnDevice,
                "DbKey fetch: the DB key pack does not come from the user's device: " + refusal);
        return;
    }
    goToState(MigrationImportStateInternalFetchChatsDb, request);
}

std::chrono::milliseconds MigrationImportHandler::keyPackPollDelay() {
    // Zero in keyPackWaitStart_ means that no wait has begun. The first call swaps in the current
    // time and goes on with it; on later calls the exchange fails and loads the stored time into
    // start. Example: first call at tick 500 stores 500 and waits 0; a call at 800 gets start =
    // 500 and waited = 300. The delay stays short until waited reaches kFastKeyPackPolling, then
    // becomes kRetryIntervalSeconds.
    const auto now = retryClockNow().time_since_epoch().count();
    std::chrono::steady_clock::rep start = 0;
    if (keyPackWaitStart_.compare_exchange_strong(start, now)) {
        start = now;
    }
    const std::chrono::steady_clock::duration waited(now - start);
    if (waited < kFastKeyPackPolling) {
        return kFastRetryDelay;
    }
    return std::chrono::seconds(kRetryIntervalSeconds);
}

std::string MigrationImportHandler::keyPackSignerRefusal(const MigrationImportReqPtr& request) const {
    // Judges the pack now on the request, so the same check serves when the pack arrives and again
    // right before the merge.
    return checkDbKeyPackageSigner(request->getDbKeyPack(), rootCertificates(), getAccountUserId());
}

SecureBytes MigrationImportHandler::readKeyPack(const MigrationImportReqPtr& request) const {
    // An empty result stands for every failure, missing credentials included, and callers must
    // treat it as "no key". The key is derived anew on each call from the pack, this device's
    // private key and the session id; only the pack stays on the request.
    const auto locator = serviceLocator();
    const auto credentials = locator ? locator->get<KeysAndCertificatesHandler>() : nullptr;
    if (!credentials) {
        return {};
    }
    return extractDbKey(request->getDbKeyPack(), credentials->getTlsPrivateKey(), request->getSessionId());
}

// ---- FetchChatsDb ----

std::string MigrationImportHandler::fetchedChatDbPath() const {
    // The download, the hash check and the merge all take the path from here, so they must keep
    // meaning the same file. The name is fixed: a repeated download writes to the same path.
    const auto messenger = engine();
    return (messenger ? messenger->getTempDirectory() : std::string()) + "/" + kFetchedChatDbName;
}

void MigrationImportHandler::handleDownloadChatDb(const MigrationImportReqPtr& request) {
    auto self = this->self();
    sendStep(request, "migration-chatdb-download", sessionBody(request), "handleDownloadChatDb: Failure: ",
             [self, request](const HttpResponse& response) { self->onChatDbAnswer(request, response); });
}

void MigrationImportHandler::onChatDbAnswer(const MigrationImportReqPtr& request, const HttpResponse& response) {
    if (response.getStatus() != kHttpStatusOk) {
        onError(request, MigrationErrorTransfer, httpsFailure("handleDownloadChatDb() Failed: ", response));
        return;
    }
    VLOG(1, "Migration: Chat DB is successfully fetched");
    const std::string path = fetchedChatDbPath();
    // The database goes to the next step as a file, not in memory, so it must be written
    // completely before goToState; a failed write ends the import here.
    if (!FileUtils::writeFile(path, response.getBodyBytes())) {
        onError(request, MigrationErrorTransfer, "handleDownloadChatDb: Failed storing of " + path);
        return;
    }
    goToState(MigrationImportStateInternalMergeDb, request);
}

// ---- MergeDb ----

void MigrationImportHandler::startMergingChatDbs(const MigrationImportReqPtr& request) {
    if (request->getDbKeyPack().empty()) {
        // The pack is never persisted: an import resumed after the key was fetched ends here.
        onError(request, MigrationErrorTransfer, "startMergingChatDbs: No DbKey pack");
        return;
    }
    SecureBytes fetchedKey = readKeyPack(request);
    if (fetchedKey.empty()) {
        request->setDbKeyPack("");
        onError(request, MigrationErrorTransfer, "startMergingChatDbs: DB key could not be decrypted");
        return;
    }
    // Nothing is merged that the old device did not sign for: the pack was checked when it
    // came, and the chat database must be the one it names.
    const std::string refusal = keyPackSignerRefusal(request);
    // The hash is taken from the file on disk, not from the downloaded bytes, so a file changed
    // since the download is refused too. With a refused signer the file is not hashed at all.
    if (!refusal.empty() || !isSignedChatDb(request->getDbKeyPack(), migrationFileSha256(fetchedChatDbPath()))) {
        request->setDbKeyPack("");
        onError(request, MigrationErrorNotFromOwnDevice,
                "startMergingChatDbs: the chat database is not the one the user's device signed for" +
                    (refusal.empty() ? std::string() : ": " + refusal));
        return;
    }
    const auto locator = serviceLocator();
    const auto credentials = locator ? locator->get<KeysAndCertificatesHandler>() : nullptr;
    const auto core = locator ? locator->get<CoreThread>() : nullptr;
    if (!credentials || !core) {
        onError(request, MigrationErrorTransfer, "startMergingChatDbs: the engine is stopping");
        return;
    }
    // The main database keeps its own key; the fetched one only opens the old device's file.
    auto merge = std::make_shared<MergeImportedChatDbReq>(credentials->getPrefixedDbKey(), fetchedChatDbPath(),
                                                          std::move(fetchedKey));
    auto self = this->self();
    // The callback is set before the request is sent: the core thread may answer at once, and an
    // answer without a callback would leave the import standing in this step.
    merge->setCallback([self, request](EventPtr answer) { self->onMergeAnswer(request, answer); });
    core->sendRequest(merge);
}

void MigrationImportHandler::onMergeAnswer(const MigrationImportReqPtr& request, const std::shared_ptr<Event>& answer) {
    VLOG(1, "Migration: startMergingChatDbs: Callback to migration state machine on mSDK thread.");
    // The cast gives null for a null answer as well as for another event type, so both end in the
    // branch below; that is why the log line tests answer again.
    const auto merged = std::dynamic_pointer_cast<MergeImportedChatDbResp>(answer);
    if (!merged || merged->getType() != CommonHeaderType::MERGE_DBS) {
        VLOG_WARNING("Migration: Not expected MsgType && MsgName: %s && %s", answer ? answer->getTypeName() : "",
                     answer ? answer->getName().c_str() : "");
        // Without a merge result the chat history may or may not be in place: the import
        // must not go on as if it were.
        onError(request, MigrationErrorTransfer, "startMergingChatDbs: Unexpected answer to the merge request");
        return;
    }
    if (!merged->getSuccess()) {
        onError(request, MigrationErrorTransfer, "Imported database merge failed");
        return;
    }
    goToState(MigrationImportStateInternalMainPartDone, request);
}

// ---- AttachmentDownload ----

void MigrationImportHandler::handleDownloadAttachments(const MigrationImportReqPtr& request) {
    VLOG(1, "MigrationImportHandler::handleDownloadAttachments");
    const auto db = database();
    if (!db) {
        return;
    }
    AttachmentLoader loader(db, engine());
    const auto attachment = loader.getNextMigrationAttachment(AttachmentMigrationToDownload);
    if (!attachment) {
        goToState(MigrationImportStateInternalEndSession, request);
        return;
    }
    VLOG(1, "Will try to download attachment with id %s", attachment->getAttachmentId().c_str());
    nlohmann::json body = sessionBody(request);
    body["attachment_id"] = attachment->getAttachmentId();
    auto self = this->self();
    // Sent without sendStep, whose failures end the whole import. Here a missing answer, a bad
    // status and a transport error concern one file and go to onAttachmentFailed.
    sendJsonRequest(
        request, "migration-attachment-download", body,
        [self, request, attachment](std::shared_ptr<HttpResponse> response) {
            if (!response) {
                self->onAttachmentFailed(request, attachment, "no answer");
            } else if (response->getStatus() != kHttpStatusOk) {
                self->onAttachmentFailed(request, attachment, std::to_string(response->getStatus()));
            } else {
                self->onAttachmentAnswer(request, attachment, *response);
            }
        },
        [self, request, attachment](HttpError error) {
            self->onAttachmentFailed(request, attachment, std::to_string(static_cast<int>(error)));
        });
}

void MigrationImportHandler::onAttachmentAnswer(const MigrationImportReqPtr& request,
                                                const std::shared_ptr<Attachment>& attachment,
                                                const HttpResponse& response) {
    const SecureBytes& body = response.getBodyBytes();
    VLOG(1, "Migration: Attachment is successfully fetched - size was %lu", static_cast<unsigned long>(body.size()));
    // Written where this device keeps its own attachments, whatever the old device stored.
    const std::string path = ownAttachmentPath(*attachment);
    // An id that leaves no usable file name is handled like a failed download: put off at first,
    // and Missing once the failures run out.
    if (path.empty()) {
        onAttachmentFailed(request, attachment, "no file name for " + attachment->getAttachmentId());
        return;
    }
    // An empty body is an answer, not a failure: no file is written, but the attachment still
    // becomes Done below and is not requested again.
    if (body.empty()) {
        VLOG_WARNING("Size 0 indicates that this attachment was missing on export device");
    } else if (!storeAttachmentFile(path, body)) {
        // A file that was not written is not on this device: it stays due for a retry.
        onAttachmentFailed(request, attachment, "storing to " + path);
        return;
    }
    const auto db = database();
    if (!db) {
        return;
    }
    // The merged row may still hold the old device's path, which means nothing here; it is
    // replaced by the place the file has on this device.
    if (path != attachment->getFilePath()) {
        db->setAttachmentFilePath(path, attachment->getAttachmentId());
    }
    failuresWithoutProgress_ = 0;
    db->setAttachmentMigrationStatus(AttachmentMigrationDone, attachment->getAttachmentId());
    db->replaceAttachmentMigrationStatus(AttachmentMigrationToDownload, AttachmentMigrationRetry);
    sendAttachmentUpdate(request->getSessionId(), AttachmentMigrationToDownload);
    goToState(MigrationImportStateInternalAttachmentDownload, request);
}

void MigrationImportHandler::onAttachmentFailed(const MigrationImportReqPtr& request,
                                                const std::shared_ptr<Attachment>& attachment,
                                                const std::string& reason) {
    // While files still arrive now and then, the old device is still uploading (a "not there"
    // answer then only means not yet); after a long run of failures nothing more is coming.
    const int failures = ++failuresWithoutProgress_;
    // Counts failures in a row over all attachments, not per file. Number
    // kMaxFailuresWithoutProgress is still put off, the next one gives up. Giving up does not
    // reset the count, so each further failure gives up at once until a download succeeds.
    if (failures > kMaxFailuresWithoutProgress) {
        VLOG_WARNING("Migration: attachment %s failed with error %s and counts as missing",
                     attachment->getAttachmentId().c_str(), reason.c_str());
        giveUpAttachment(request, attachment);
        return;
    }
    const std::chrono::milliseconds delay =
        failures <= kFastAttachmentRetries ? kFastRetryDelay : std::chrono::seconds(kRetryIntervalSeconds);
    VLOG(1, "Attachment download failed with error %s ... mark for retry, and try the next one in %lld ms",
         reason.c_str(), static_cast<long long>(delay.count()));
    const auto db = database();
    if (!db) {
        return;
    }
    db->setAttachmentMigrationStatus(AttachmentMigrationRetry, attachment->getAttachmentId());
    scheduleRetry(request, delay);
}

void MigrationImportHandler::giveUpAttachment(const MigrationImportReqPtr& request,
                                              const std::shared_ptr<Attachment>& attachment) {
    const auto db = database();
    if (!db) {
        return;
    }
    // Missing is final for this loop: a later success brings back only Retry attachments, not this
    // one.
    db->setAttachmentMigrationStatus(AttachmentMigrationMissing, attachment->getAttachmentId());
    // The progress tells the application how many files did not come.
    sendAttachmentUpdate(request->getSessionId(), AttachmentMigrationToDownload);
    goToState(MigrationImportStateInternalAttachmentDownload, request);
}

// ---- EndSession ----

void MigrationImportHandler::handleEndSession(const MigrationImportReqPtr& request) {
    auto self = this->self();
    sendStep(request, "migration-end-session", sessionBody(request), "handleEndSession: Failure: ",
             [self, request](const HttpResponse& response) {
                 if (response.getStatus() != kHttpStatusOk) {
                     self->onError(request, MigrationErrorTransfer, httpsFailure("handleEndSession() Failed: ", response));
                     return;
                 }
                 // The id is cleared only after the server has confirmed the end; after a failure
                 // it stays stored. An empty id is what getMigrationTypeToResume reads as nothing
                 // to resume.
                 self->storeSessionId("");
                 VLOG(1, "Migration: Session successfully ended");
                 self->goToState(MigrationImportStateInternalAllDone, request);
             });
}

} // namespace vantorel
