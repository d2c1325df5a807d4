/*
 * Keeps a migration's progress in the main database's key-value table and answers questions from
 * it. The load and store methods turn steps and the session id into text entries through a few
 * private helpers, and storeText, the one way to write, also tells the process-wide observer. The
 * resume and progress answers are worked out anew from the stored entries on each call, so they
 * are only as current as the last store.
 */
#include "handlers/migration/MigrationStateHandler.h"

#include "communication-sdk/AttachmentMigrationStatus.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "db/Database.h"
#include "handlers/state/ServiceLocator.h"
#include "http/WebRequestProvider.h"
#include "misc/enumNames.h"
#include "misc/log.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace vantorel {

namespace {

// The session id pairs the two devices of a migration: the log tells only whether there is one.
const char* shownInLog(const std::string& sessionId) {
    return sessionId.empty() ? "" : "***";
}

// Only the store writes these entries; a text that does not start with a number reads as 0.
std::int32_t toStep(const std::string& text) {
    // Reads the leading digits and ignores the rest: "6" gives 6, "7x" gives 7, an empty text 0.
    // An empty entry thus counts as Idle, just like a missing one.
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// Guards only the observer variable, which all instances share, not the database writes.
std::mutex storedEntryObserverMutex;
MigrationStateHandler::StoredEntryObserver storedEntryObserver;

} // namespace

// The locator may be null, the database may not: every load and store uses it without a check.
MigrationStateHandler::MigrationStateHandler(std::shared_ptr<Database> database,
                                             const std::shared_ptr<ServiceLocator>& serviceLocator)
    : database_(std::move(database)),
      webRequestProvider_(serviceLocator ? serviceLocator->get<WebRequestProvider>() : nullptr) {}

std::string MigrationStateHandler::loadText(const char* keyword) {
    const DatabaseResult result = database_->getKeyValue(keyword);
    return result.empty() ? std::string() : result.front().getText("value");
}

void MigrationStateHandler::storeText(const char* keyword, const std::string& value) {
    // Written first, so that an observer that stops the program here leaves the new value in the
    // database.
    database_->setKeyValue(keyword, value);
    StoredEntryObserver observer;
    {
        // Calls a copy, so the observer can itself call setStoredEntryObserver without a deadlock,
        // and replacing it does not disturb a call under way.
        std::lock_guard lock(storedEntryObserverMutex);
        observer = storedEntryObserver;
    }
    // Outside the lock: the observer may hold the storing thread.
    if (observer) {
        observer(keyword, value);
    }
}

void MigrationStateHandler::setStoredEntryObserver(StoredEntryObserver observer) {
    // A call of the previous observer may still be running on another thread when this returns, so
    // what it uses must outlive the exchange.
    std::lock_guard lock(storedEntryObserverMutex);
    storedEntryObserver = std::move(observer);
}

std::int32_t MigrationStateHandler::loadNumber(const char* keyword) {
    const DatabaseResult result = database_->getKeyValue(keyword);
    return result.empty() ? 0 : toStep(result.front().getText("value"));
}

std::int32_t MigrationStateHandler::loadImportState() {
    const std::int32_t state = loadNumber(kImportStateKey);
    VLOG(1, "Load migration state: '%s'", migrationImportStateInternalToString(state));
    return state;
}

std::int32_t MigrationStateHandler::loadExportState() {
    const std::int32_t state = loadNumber(kExportStateKey);
    VLOG(1, "Load migration state: '%s'", migrationExportStateInternalToString(state));
    return state;
}

void MigrationStateHandler::storeImportState(std::int32_t state) {
    VLOG(1, "Store migration import state '%s'", migrationImportStateInternalToString(state));
    storeText(kImportStateKey, std::to_string(state));
}

void MigrationStateHandler::storeExportState(std::int32_t state) {
    VLOG(1, "Store migration export state '%s'", migrationExportStateInternalToString(state));
    storeText(kExportStateKey, std::to_string(state));
}

std::string MigrationStateHandler::loadSessionId() {
    std::string sessionId = loadText(kSessionIdKey);
    VLOG(1, "Load session-id: '%s'", shownInLog(sessionId));
    return sessionId;
}

void MigrationStateHandler::storeSessionId(const std::string& sessionId) {
    VLOG(1, "Store session-id: '%s'", shownInLog(sessionId));
    storeText(kSessionIdKey, sessionId);
}

// Asked only in normal operation, after the main part of a migration has ended: then only the
// attachments of an import may still be moving.
std::int32_t MigrationStateHandler::getMigrationTypeToResume() {
    // The session id decides first: without one the stored steps are not looked at, however far
    // they got. With an id, import step 6 or 7 resumes the import, and any other step, such as 0
    // or 8, is taken as an export.
    if (loadSessionId().empty()) {
        return kResumeNothing;
    }
    const std::int32_t importState = loadImportState();
    if (importState == MigrationImportStateInternalAttachmentDownload ||
        importState == MigrationImportStateInternalEndSession) {
        return kResumeImport;
    }
    return kResumeExport;
}

std::shared_ptr<MigrationAttachmentProgress>
MigrationStateHandler::computeAttachmentProgress(const std::string& sessionId, std::int32_t attachmentMigrationStatus) {
    const DatabaseResult counts = database_->getMigrationAttachmentCounts(attachmentMigrationStatus);
    const auto total = static_cast<std::int32_t>(getFirstRowInt(counts, "total"));
    const auto remaining = static_cast<std::int32_t>(getFirstRowInt(counts, "remaining"));
    const auto missing = static_cast<std::int32_t>(getFirstRowInt(counts, "missing"));
    // Finished is what no longer has the given status: total 10 and remaining 3 give 7. The flag
    // is true for an import, and missing is passed on separately.
    return std::make_shared<MigrationAttachmentProgress>(sessionId, total - remaining, total,
                                                         attachmentMigrationStatus == AttachmentMigrationToDownload,
                                                         missing);
}

std::shared_ptr<MigrationAttachmentProgress> MigrationStateHandler::getAttachmentProgress() {
    const std::string sessionId = loadSessionId();
    const std::int32_t importState = loadImportState();
    const std::int32_t exportState = loadExportState();
    std::int32_t status = AttachmentMigrationNone;
    // A range over the enum's numbers: steps 6, 7 and 8 count as an import's transfer, so the
    // final counts can still be read after the end, while Error (9) and Resume (10) fall outside.
    // A new step must keep this order.
    if (importState >= MigrationImportStateInternalAttachmentDownload &&
        importState <= MigrationImportStateInternalAllDone) {
        status = AttachmentMigrationToDownload;
    }
    // An export under way wins over a stored import.
    if (exportState == MigrationExportStateInternalAttachmentUpload ||
        exportState == MigrationExportStateInternalAllDone) {
        status = AttachmentMigrationToUpload;
    }
    if (status == AttachmentMigrationNone) {
        return std::make_shared<MigrationAttachmentProgress>(sessionId, 0, 0, false);
    }
    return computeAttachmentProgress(sessionId, status);
}

bool MigrationStateHandler::isMigrationSupportedByServer() {
    // The request is only created to see whether the endpoint is known, and is dropped unused.
    // Without a provider the answer is no.
    return webRequestProvider_ && webRequestProvider_->createRequest("migration-start-session") != nullptr;
}

} // namespace vantorel
