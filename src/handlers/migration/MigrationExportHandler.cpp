/*
 * Runs the export side of a migration as a state machine whose current state is kept in the
 * request. handleMigrationReq picks the step for that state, and a step ends by passing the next
 * state to goToState, often from a network callback. The main part pauses the SIP core, fetches a
 * certificate, uploads a copy of the chat database, then the signed key pack, and marks the
 * attachments. After that the export is reported as done, and the attachments follow one at a time
 * until none is left to upload. Failures in the main part go through onError to the error state,
 * while a failed attachment only schedules a retry.
 */
#include "handlers/migration/MigrationExportHandler.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/migration/MigrationFuncs.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/MessengerImpl.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/FileUtils.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "threads/CoreThread.h"
#include "threads/OutputThread.h"

#include <utility>

namespace vantorel {

namespace {

// The start-up state while the main part of an export runs (the SIP core is paused).

// Attachment migration status as the export uses it.
constexpr int kAttachmentToUpload = 1;
// An attachment with this status or the next one is not found by handleUploadAttachments, which
// asks for kAttachmentToUpload alone.
constexpr int kAttachmentUploaded = 3;
constexpr int kAttachmentFailed = 4;

// These are endpoints: the certificate download and the key upload send JSON through
// sendJsonRequest, the other two send a form through uploadFile.
constexpr const char* kCertificateDownload = "migration-certificate-download";
constexpr const char* kChatDbUpload = "migration-chatdb-upload";
constexpr const char* kDbKeyUpload = "migration-dbkey-upload";
constexpr const char* kAttachmentUpload = "migration-attachment-upload";

// Null when the request is empty or of another kind, such as an import, so callers check the
// result before they read a state from it.
MigrationExportReqPtr asExport(const std::shared_ptr<MigrationBaseReq>& request) {
    return std::dynamic_pointer_cast<MigrationExportReq>(request);
}

// Compact, keys in byte order, non-ASCII characters as UTF-8.
std::string dump(const nlohmann::json& value) {
    // Strings in the value must be valid UTF-8: with its default error handler nlohmann's dump
    // throws a type_error on other bytes.
    return value.dump();
}

// The size travels as decimal text and not as a JSON number: a file of 2048 bytes is sent as
// "2048".
std::string fileSizeText(const std::string& path) {
    return std::to_string(FileUtils::getFileSize(path));
}

} // namespace

MigrationExportHandler::MigrationExportHandler(std::shared_ptr<MessengerImpl> engine, std::shared_ptr<Database> database,
                                               std::shared_ptr<ServiceLocator> serviceLocator)
    : MigrationHandler(std::move(engine), std::move(database), std::move(serviceLocator)) {}

MigrationExportHandler::~MigrationExportHandler() = default;

// True only for the last state. MainPartDone does not count, although the done update has been
// sent by then, because the attachments are still to be uploaded.
bool MigrationExportHandler::isAllDone(const RequestPtr& request) {
    const auto exportRequest = asExport(request);
    return exportRequest && exportRequest->getState() == MigrationExportStateInternalAllDone;
}

void MigrationExportHandler::onCancelled(const RequestPtr& request) {
    sendExportUpdate(request, MigrationExportStateCancelled, 0);
}

// Puts the state saved by an earlier run into the request, so that handleMigrationReq goes on from
// there. A saved UploadEncDbKeyPack with an empty key pack becomes FetchMigCert, and since the
// steps follow one another from there, the chat database is copied and uploaded a second time too.
void MigrationExportHandler::restoreState(const RequestPtr& request) {
    const auto exportRequest = asExport(request);
    if (!exportRequest) {
        return;
    }
    const auto store = stateStore();
    auto state = static_cast<MigrationExportStateInternal>(store ? store->loadExportState() : 0);
    // The key pack lived only in the interrupted run's request, and the steps from the chat
    // database upload on need it: it is made again from a fresh certificate first.
    const bool needsKeyPack = state == MigrationExportStateInternalUploadChatsdb ||
                              state == MigrationExportStateInternalUploadEncDbKeyPack;
    // A request that still carries its pack keeps the saved state.
    if (needsKeyPack && exportRequest->getDbKeyPack().empty()) {
        VLOG(1, "Migration: the DB key pack went with the interrupted run, fetch the certificate again");
        state = MigrationExportStateInternalFetchMigCert;
    }
    exportRequest->setState(state);
}

// Enters again the state that the request still holds. onAttachmentFailed leaves the state alone,
// so a retry after it lands in AttachmentUpload and looks for the next attachment there.
void MigrationExportHandler::retryStep() {
    if (const auto request = asExport(retryRequest())) {
        goToState(request->getState(), request);
    }
}

void MigrationExportHandler::onError(const RequestPtr& request, std::int32_t code, const std::string& text) {
    if (!text.empty()) {
        VLOG_ERROR("Migration export error: %s", text.c_str());
    }
    // Set before the state changes, because the error state reads it back with getErrorCode for
    // the update it sends.
    setErrorCode(code);
    goToState(MigrationExportStateInternalError, request);
}

void MigrationExportHandler::handleMigrationReq(const RequestPtr& request) {
    const auto exportRequest = asExport(request);
    if (!exportRequest) {
        // The engine keeps this handler while the export runs: an import must wait for it.
        refuseRequest(request);
        return;
    }
    // The error state does not go through start(), so a failed export can clear its session id and
    // report the error even where start() would return false.
    if (exportRequest->getState() != MigrationExportStateInternalError && !start(request)) {
        return;
    }
    switch (exportRequest->getState()) {
    case MigrationExportStateInternalIdle:
        startExport(request);
        break;
    case MigrationExportStateInternalFetchMigCert:
        handleDownloadMigCerts(request);
        break;
    case MigrationExportStateInternalUploadChatsdb:
        uploadMigrationCopy(request);
        break;
    case MigrationExportStateInternalUploadEncDbKeyPack:
        handleUploadDbKeyPack(request);
        break;
    case MigrationExportStateInternalMarkAttachments:
        database()->markAllAttachmentsForMigration();
        goToState(MigrationExportStateInternalMainPartDone, request);
        break;
    case MigrationExportStateInternalMainPartDone:
        // The done update goes out before the first attachment is uploaded. A later attachment
        // failure therefore does not turn the export into an error; it is retried instead.
        setMigrationDone(true);
        sendExportUpdate(request, MigrationExportStateDone, 0);
        goToState(MigrationExportStateInternalAttachmentUpload, request);
        break;
    case MigrationExportStateInternalAttachmentUpload:
        handleUploadAttachments(request);
        break;
    // No update is sent here, as MainPartDone has already reported the export as done. Only the
    // stored session id is cleared.
    case MigrationExportStateInternalAllDone:
        storeSessionId("");
        break;
    case MigrationExportStateInternalError:
    case MigrationExportStateInternalResume:
        storeSessionId("");
        // Takes back the flag that MainPartDone may have set. Resume is handled exactly like
        // Error, including the update with the last error code.
        setMigrationDone(false);
        sendExportUpdate(request, MigrationExportStateError, getErrorCode());
        break;
    default:
        break;
    }
}

void MigrationExportHandler::startExport(const RequestPtr& request) {
    const auto store = stateStore();
    // Checked before the running mark, the start-up state and the session id are set, so an export
    // that the server does not support never records itself as running.
    if (!store || !store->isMigrationSupportedByServer()) {
        onError(request, MigrationErrorNotOffered, "Server does not have migration support");
        return;
    }
    setRunning();
    StartupStateHandler::setStartupState(database(), StartupStateHandler::kExportRunning);
    storeSessionId(request->getSessionId());
    sendExportUpdate(request, MigrationExportStateStarted, 0);
    // Comes last, because its callback moves the export on to the certificate download, and by
    // then the session id is stored and the started update has been handed over.
    pauseLinphone(request);
}

void MigrationExportHandler::setMigrationDone(bool done) {
    const auto locator = serviceLocator();
    if (const auto states = locator ? locator->get<SystemStateHandler>() : nullptr) {
        states->setState(SystemState::MigrationDone, done);
    }
}

void MigrationExportHandler::pauseLinphone(const RequestPtr& request) {
    auto pause = std::make_shared<SetLinphonePauseStateReq>(true);
    // The certificate download starts from this callback and not right after sending, so it waits
    // for the answer to the pause request. What the event says is not looked at. The lambda holds
    // its own copy of the request pointer, which keeps the request alive until then.
    pause->setCallback([self = self(), request](const EventPtr&) {
        VLOG(1, "pauseLinphone: Callback to migration state machine on mSDK thread.");
        self->goToState(MigrationExportStateInternalFetchMigCert, request);
    });
    const auto locator = serviceLocator();
    if (const auto core = locator ? locator->get<CoreThread>() : nullptr) {
        core->sendRequest(pause);
    }
}

// The code has a meaning only for the error state; the other callers pass 0. Without an output
// thread the update is dropped and the export goes on.
void MigrationExportHandler::sendExportUpdate(const RequestPtr& request, MigrationExportState state,
                                              std::int32_t code) {
    auto update = std::make_shared<MigrationExportResp>(request, state, request->getSessionId(), code);
    VLOG(1, "Migration: Sent migration export update: %s", migrationExportStateToString(state));
    const auto locator = serviceLocator();
    if (const auto output = locator ? locator->get<OutputThread>() : nullptr) {
        output->sendEvent(update);
    }
}

// ---- Certificate download ----

void MigrationExportHandler::handleDownloadMigCerts(const RequestPtr& request) {
    const nlohmann::json body = {{"session_id", request->getSessionId()}, {"user_id", getUserId()}};
    sendJsonRequest(
        request, kCertificateDownload, body,
        [self = self(), request](const std::shared_ptr<HttpResponse>& response) {
            // Any HTTP answer arrives here, also one with an error status. The second callback is
            // for transfers that gave no answer, so the two cases can report different error
            // codes.
            self->onMigCertsAnswer(request, *response);
        },
        [self = self(), request](HttpError error) {
            self->onError(request, MigrationErrorTransfer,
                          "MigCerts fetch failed: Curl failure: " + std::to_string(static_cast<int>(error)));
        });
}

void MigrationExportHandler::onMigCertsAnswer(const RequestPtr& request, const HttpResponse& response) {
    if (!isSuccessful(response)) {
        onError(request, MigrationErrorCertificateAnswer,
                "MigCerts fetch failed: HTTPS failure: " + std::to_string(response.getStatus()));
        return;
    }
    VLOG(1, "Migration: MigCert is successfully fetched");
    // Empty when the keys handler cannot be reached, see prefixedDbKey. The same key gives the
    // pack's content and its fingerprint.
    const SecureBytes key = prefixedDbKey();
    const std::string pack = createEncDbKeyPack(response.getBodyAsString(), key, migrationDbKeyFingerprint(key),
                                                request->getSessionId(), getAccountUserId(), rootCertificates());
    if (pack.empty()) {
        onError(request, MigrationErrorTransfer, "No packs with encrypted DB key");
        return;
    }
    // Has to be stored before the state changes: handleUploadDbKeyPack reads the pack from the
    // request two steps later, and nothing else hands it over.
    request->setDbKeyPack(pack);
    goToState(MigrationExportStateInternalUploadChatsdb, request);
}

// ---- Chat database upload ----

void MigrationExportHandler::uploadMigrationCopy(const RequestPtr& request) {
    // The copy is made anew each time this state is entered, also after a restart, and must exist
    // before handleUploadChatDb asks for its path and size. A DatabaseError ends the export with
    // an error instead of leaving this function.
    try {
        database()->createMigrationCopy();
    } catch (const DatabaseError& error) {
        onError(request, MigrationErrorTransfer, std::string("Migration copy of the chat DB failed: ") + error.what());
        return;
    }
    handleUploadChatDb(request);
}

void MigrationExportHandler::handleUploadChatDb(const RequestPtr& request) {
    const std::string path = database()->getMigrationCopyPath();
    const SecureBytes key = prefixedDbKey();
    // The fingerprint is worked out from the same key as the one in the key pack, so both uploads
    // name the same key.
    const nlohmann::json requestData = {{"user_id", getUserId()},
                                        {"session_id", request->getSessionId()},
                                        {"dbkey_fingerprint", migrationDbKeyFingerprint(key)},
                                        {"chatdb_filesize", fileSizeText(path)}};
    uploadFile(
        path, kChatDbUpload, "chatdb_file", requestData,
        [self = self(), request] {
            VLOG(1, "Migration: Chat DB successfully uploaded");
            self->goToState(MigrationExportStateInternalUploadEncDbKeyPack, request);
        },
        [self = self(), request](int error) {
            self->onError(request, MigrationErrorTransfer, "Chat DB upload failed with error " + std::to_string(error));
        });
}

// ---- Key pack upload ----

void MigrationExportHandler::handleUploadDbKeyPack(const RequestPtr& request) {
    VLOG(1, "Migration: upload DB key packs - entered");
    nlohmann::json package;
    try {
        // The arguments after the text are: no callback, throw on bad input, and do not accept
        // comments. An empty pack is not valid JSON, so it throws as well and ends in the handler
        // below.
        nlohmann::json pack = nlohmann::json::parse(request->getDbKeyPack(), nullptr, true, false);
        // Not const: a missing member reads as null, and anything but an object or null throws.
        package = pack["encDbKeyPack"];
    } catch (const nlohmann::json::exception&) {
        onError(request, MigrationErrorTransfer, "handleUploadDbKeyPack: dbKeyPack is not valid json!");
        return;
    }
    // Signed by this device over the chat database it uploaded, so that the new device takes
    // neither a package nor a database that the server made or paired up.
    const auto locator = serviceLocator();
    const auto keys = locator ? locator->get<KeysAndCertificatesHandler>() : nullptr;
    const auto db = database();
    // Hashes the same file that handleUploadChatDb sent, so the copy must stay unchanged between
    // the two steps; otherwise the signature would cover a database other than the uploaded one.
    const std::string chatDbHash = db ? migrationFileSha256(db->getMigrationCopyPath()) : std::string();
    // An empty string stands for every way this can fail: no keys handler, a signing call that
    // gives nothing, or a package that is no object. A pack without "encDbKeyPack" yields null and
    // so ends here too.
    const std::string signedPackage =
        keys && package.is_object()
            ? signDbKeyPackage(package.dump(), chatDbHash, keys->getClientCertificate(), keys->getTlsPrivateKey())
            : std::string();
    if (signedPackage.empty()) {
        onError(request, MigrationErrorTransfer, "handleUploadDbKeyPack: the DB key pack cannot be signed");
        return;
    }
    package = nlohmann::json::parse(signedPackage);
    VLOG(1, "Migration: upload DB key packs - now");
    sendJsonRequest(
        request, kDbKeyUpload, package,
        [self = self(), request](const std::shared_ptr<HttpResponse>& response) {
            // The content of the answer is not used, yet isSuccessful still asks for a body, so a
            // status 200 without one counts as a failure.
            if (!isSuccessful(*response)) {
                self->onError(request, MigrationErrorTransfer,
                              "DBKey packs upload failed: HTTPS failure: " + std::to_string(response->getStatus()));
                return;
            }
            VLOG(1, "Migration: DBKey packs successfully uploaded");
            self->goToState(MigrationExportStateInternalMarkAttachments, request);
        },
        [self = self(), request](HttpError error) {
            self->onError(request, MigrationErrorTransfer,
                          "DBKey packs upload failed: Curl failure: " + std::to_string(static_cast<int>(error)));
        });
}

// ---- Attachment uploads ----

void MigrationExportHandler::handleUploadAttachments(const RequestPtr& request) {
    VLOG(1, "MigrationExportHandler::handleUploadAttachments");
    // Each pass takes one attachment. onAttachmentUploaded enters this state again, so the loop
    // runs through the state machine and ends when the search finds nothing.
    const auto attachment = AttachmentLoader(database(), engine()).getNextMigrationAttachment(kAttachmentToUpload);
    if (!attachment) {
        goToState(MigrationExportStateInternalAllDone, request);
        return;
    }
    const std::string attachmentId = attachment->getAttachmentId();
    const std::string path = fileToUpload(*attachment);
    VLOG(1, "Will try to upload attachment with id %s and filesize %zu", attachmentId.c_str(),
         static_cast<std::size_t>(FileUtils::getFileSize(path)));
    uploadAttachment(
        request->getSessionId(), attachmentId, path,
        [self = self(), request, attachmentId] { self->onAttachmentUploaded(request, attachmentId); },
        [self = self(), request, attachmentId](int error) { self->onAttachmentFailed(request, attachmentId, error); });
}

std::string MigrationExportHandler::fileToUpload(const Attachment& attachment) {
    const std::string path = attachment.getFilePath();
    if (FileUtils::fileExists(path)) {
        return path;
    }
    // A missing file does not stop the export: an empty file is sent under the attachment's id,
    // with an "attachment_filesize" of "0", and the attachment can then be marked as uploaded like
    // the others.
    VLOG_WARNING("Attachment file does not exist for attachment %s, upload empty file instead",
                 attachment.getAttachmentId().c_str());
    const auto owner = engine();
    // Directory and name are joined without a separator between them. Without an engine the path
    // is the bare name, relative to the working directory.
    const std::string emptyFile = (owner ? owner->getTempDirectory() : std::string()) + kEmptyFileName;
    FileUtils::createEmptyFile(emptyFile);
    return emptyFile;
}

void MigrationExportHandler::uploadAttachment(const std::string& sessionId, const std::string& attachmentId,
                                              const std::string& filePath, DoneCallback onDone,
                                              UploadErrorCallback onError) {
    const nlohmann::json requestData = {{"attachment_filesize", fileSizeText(filePath)},
                                        {"attachment_id", attachmentId},
                                        {"session_id", sessionId},
                                        {"user_id", getUserId()}};
    uploadFile(filePath, kAttachmentUpload, "attachment_file", requestData, std::move(onDone), std::move(onError));
}

// Sends a form with two fields: the JSON text as "request_data" and the file under fieldName.
// Exactly one place here can report failure itself, and it does so before returning, so callers
// must be ready for onError to run inside this call.
void MigrationExportHandler::uploadFile(const std::string& filePath, const std::string& endpoint,
                                        const std::string& fieldName, const nlohmann::json& requestData,
                                        DoneCallback onDone, UploadErrorCallback onError) {
    UploadItemReq::FormValues form;
    form.emplace("request_data", PostFormValue(dump(requestData)));
    form.emplace(fieldName, PostFormValue(PostFormValue::File, filePath));
    const auto locator = serviceLocator();
    const auto http = locator ? locator->get<HttpHandler>() : nullptr;
    if (!http) {
        onError(HttpHandler::kNoUploadRequest);
        return;
    }
    http->uploadItemToServer(std::make_shared<UploadItemReq>(endpoint, "", std::move(form)), std::move(onDone),
                             std::move(onError));
}

void MigrationExportHandler::onAttachmentUploaded(const RequestPtr& request, const std::string& attachmentId) {
    VLOG(1, "Migration: File successfully uploaded");
    const auto db = database();
    if (!db) {
        return;
    }
    // The status must change before the state is entered again, or the search would find the same
    // attachment once more and upload it without end.
    db->setAttachmentMigrationStatus(kAttachmentUploaded, attachmentId);
    db->replaceAttachmentMigrationStatus(kAttachmentToUpload, kAttachmentFailed);
    sendAttachmentUpdate(request->getSessionId(), kAttachmentToUpload);
    goToState(MigrationExportStateInternalAttachmentUpload, request);
}

void MigrationExportHandler::onAttachmentFailed(const RequestPtr& request, const std::string& attachmentId,
                                                int error) {
    VLOG(1, "Attachment upload failed with error %s ... mark for retry, and try the next one in ten seconds",
         std::to_string(error).c_str());
    if (const auto db = database()) {
        // Takes the attachment out of the search for kAttachmentToUpload, so that the retry can
        // move on to another one instead of meeting the same failure first.
        db->setAttachmentMigrationStatus(kAttachmentFailed, attachmentId);
    }
    scheduleRetry(request);
}

// ---- Helpers ----

bool MigrationExportHandler::isSuccessful(const HttpResponse& response) {
    // The test for a null body comes before its size is read. The limit itself is already too
    // large: a body must be shorter than kMaxJsonAnswerSize.
    return response.getStatus() == 200 && response.getBody() && response.getBody()->size() < kMaxJsonAnswerSize;
}

// Gives empty bytes when the service locator or the keys handler is gone, so callers get a value
// in either case and no exception from here.
SecureBytes MigrationExportHandler::prefixedDbKey() const {
    const auto locator = serviceLocator();
    const auto keys = locator ? locator->get<KeysAndCertificatesHandler>() : nullptr;
    return keys ? keys->getPrefixedDbKey() : SecureBytes();
}

} // namespace vantorel
