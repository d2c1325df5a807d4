// Attachments: storing the attachments of sent and received messages, the one-at-a-time
// download queue and the downloaded data, the bytes of uploads, transfer progress, deleting
// attachment files, and the attachment queries.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/state/ServiceLocator.h"
#include "http/WebRequestProvider.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "misc/safeFileName.h"
#include "misc/util.h"
#include "transports/TransportBase.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

// Counts failures in a row of the same attachment: countDownloadFailure gives up on the fifth one.
// Its log message spells out the number 5, so both have to change together.
constexpr uint8_t kDownloadAttempts = 5;
constexpr int32_t kProgressDone = 100;
// Compared with a strict greater-than, so 500 ms after the last post is still too early and 501 ms
// is enough.
constexpr int64_t kProgressSpacingMs = 500;
// 16 records of the transport's 16 KiB.
constexpr std::size_t kDownloadBatchSize = 256 * 1024;
constexpr uint64_t kBytesPerMegabyte = 1024 * 1024;

void logNewAttachment(const Attachment& attachment) {
    VLOG(1, "Attachment has id %s and type %d", attachment.getAttachmentId().c_str(), attachment.getContentType());
}

} // namespace

// ---- The transport's questions and factories ----

std::string ChatHandler::endpointUrl(const char* name) {
    // Each link of the chain may be gone, since the engine is only held weakly. A missing engine,
    // locator or provider yields an empty URL instead of a crash.
    const auto engine = engine_.lock();
    const auto locator = engine ? engine->getServiceLocator() : nullptr;
    const auto provider = locator ? locator->get<WebRequestProvider>() : nullptr;
    return provider ? provider->getUrl(name) : std::string();
}

std::string ChatHandler::getAttachmentUploadUrl() {
    const std::string upload = endpointUrl("attachmentUpload");
    // A configuration without a separate upload address falls back to the general "attachment"
    // endpoint. If that is missing too, the caller gets an empty string.
    return upload.empty() ? endpointUrl("attachment") : upload;
}

std::string ChatHandler::getAttachmentDownloadUrl() {
    return endpointUrl("attachmentDownload");
}

// Wraps a file that already lies on this device. A runtime_error from the constructor becomes a
// null return, so callers have to check the result. The file name is reduced to a safe one before
// anything else uses it.
std::shared_ptr<Attachment> ChatHandler::createAttachment(std::string filePath, std::string mimeType,
                                                          std::string mimeSubtype) {
    VLOG(1, "Trying to create attachment of type %s/%s", mimeType.c_str(), mimeSubtype.c_str());
    std::shared_ptr<Attachment> attachment;
    try {
        attachment = std::make_shared<Attachment>(filePath, mimeType, mimeSubtype, engine_);
    } catch (const std::runtime_error& error) {
        VLOG_ERROR("A received file cannot be taken: %s", error.what());
        return nullptr;
    }
    attachment->setFileName(safeFileName(attachment->getFileName()));
    logNewAttachment(*attachment);
    return attachment;
}

// Builds the attachment from the transport's ids alone, without any content. An oversized one is
// still returned, only marked as failed, so it can be stored with its message while
// checkAttachments, which asks for waiting rows, passes it by.
std::shared_ptr<Attachment> ChatHandler::createAttachmentForDownload(std::string transportMessageId,
                                                                     std::string transportAttachmentId,
                                                                     std::string fileName,
                                                                     uint64_t declaredSize) {
    VLOG(1, "Trying to create attachment for download: '%s'", transportAttachmentId.c_str());
    auto attachment = std::make_shared<Attachment>(transportMessageId, transportAttachmentId, engine_);
    // The name is the sender's: it may only ever name a file inside a folder of ours.
    attachment->setFileName(safeFileName(fileName));
    logNewAttachment(*attachment);
    // The declared size is only a first filter. A sender may declare 0 or too little, so
    // onAttachmentDownloaded counts the bytes that really arrive against the same limit.
    if (declaredSize > downloadSizeLimit()) {
        // A file announced as larger than any attachment may be is never fetched.
        VLOG_WARNING("Attachment %s declares %llu bytes, more than the size limit of %llu bytes: it is not "
                     "downloaded",
                     attachment->getAttachmentId().c_str(), static_cast<unsigned long long>(declaredSize),
                     static_cast<unsigned long long>(downloadSizeLimit()));
        attachment->setStatus(AttachmentTransferFailed);
    }
    return attachment;
}

// ---- Storing ----

void ChatHandler::insertAttachments(const std::vector<std::shared_ptr<Attachment>>& attachments,
                                    const std::string& messageId) {
    // The database is used below without a null check, so this may only run while one is open.
    // Null entries in the list are skipped.
    const auto db = database();
    for (const auto& attachment : attachments) {
        if (!attachment) {
            continue;
        }
        VLOG(1, "Insert attachment %s in DB", attachment->getAttachmentId().c_str());
        // Has to come before the insert: the row records getStoredFilePath(), which is read after
        // the content was stored.
        attachment->storeEncrypted();
        db->insertAttachment(attachment->getAttachmentId(), attachment->getStatus(), attachment->getContentType(),
                             attachment->getStoredFilePath(), attachment->getFileName(),
                             attachment->getTransportMsgId(), attachment->getTransportAttachmentId());
        // The link needs the attachment's row, so it follows the insert. The status written with
        // that row is the one the object has now, which is why insertReceivedAttachments changes
        // it beforehand.
        db->linkAttachmentToMessage(messageId, attachment->getAttachmentId());
        attachment->saveThumbnailPath(db);
        attachment->storeCryptoParams(db);
    }
    triggerPoll();
}

std::vector<std::string> ChatHandler::insertReceivedAttachments(
    const std::vector<std::shared_ptr<Attachment>>& attachments, const std::string& messageId) {
    std::vector<std::string> heldFiles;
    for (const auto& attachment : attachments) {
        // New means here that the file is already on this device. Its path is noted for removal
        // and the attachment counts as done, so no download is queued for it. Waiting or failed
        // attachments keep their status and add no path.
        if (attachment && attachment->getStatus() == AttachmentTransferNew) {
            heldFiles.push_back(attachment->getFilePath());
            attachment->setStatus(AttachmentTransferDone);
        }
    }
    insertAttachments(attachments, messageId);
    // The plain copies still exist at this point. The caller passes these paths to
    // removeHandedOverFiles, and only after its transaction has committed, or a rollback would
    // lose the content.
    return heldFiles;
}

void ChatHandler::removeHandedOverFiles(const std::vector<std::string>& paths) {
    // Files the SIP stack already held are plain copies in its own folder: once their bytes
    // are in our encrypted storage and the rows committed, the plain copy goes.
    if (!paths.empty()) {
        VLOG(1, "Removing %zu received files: their content is stored encrypted", paths.size());
    }
    for (const std::string& path : paths) {
        util::removeFile(path);
    }
}

// ---- Downloads ----

void ChatHandler::checkAttachments() {
    VLOG(3, "ChatHandler::checkAttachments");
    // currentDownload_ is the single slot that keeps downloads one at a time. While it is set,
    // waiting rows stay untouched until a later call.
    if (currentDownload_) {
        VLOG(3, "There is already an attachment download running.");
    } else {
        for (const auto& row : database()->getMessagesWithAttachmentStatus(AttachmentTransferWaiting)) {
            const std::string messageId = row.getText("messageid");
            VLOG(1, "Attachment download for message %s", messageId.c_str());
            const auto message = getNormalMessage(messageId, false);
            // The search ends with the first download that starts. A message that cannot be
            // loaded, or whose attachments are all refused by the transport, does not hold up the
            // messages after it.
            if (message && startNextDownload(*message)) {
                break;
            }
        }
    }
    VLOG(3, "ChatHandler::checkAttachments over");
}

// Tries the waiting attachments in order and returns true at the first that starts. It expects the
// slot to be free, because startDownload overwrites currentDownload_ without looking at it.
bool ChatHandler::startNextDownload(const MessageNormal& message) {
    const auto attachments = message.getAttachments(true);
    VLOG(1, "Message has %lu attachments", static_cast<unsigned long>(attachments.size()));
    for (const auto& attachment : attachments) {
        const int status = attachment->getStatus();
        VLOG(1, "Attachment %s has status %d", attachment->getAttachmentId().c_str(), status);
        if (status == AttachmentTransferWaiting) {
            if (startDownload(message, attachment)) {
                // Leaving the loop here keeps the other waiting attachments of the message in the
                // queue. They are found again by status once this download is over.
                return true;
            }
        } else if (status != AttachmentTransferDone) {
            VLOG_WARNING("Attachment had the wrong status: %d", status);
        }
    }
    return false;
}

bool ChatHandler::startDownload(const MessageNormal& message, const std::shared_ptr<Attachment>& attachment) {
    const auto db = database();
    // The slot is taken before the transport is asked. A refusal, or a missing transport, frees it
    // again further down.
    currentDownload_ = attachment;
    if (transport_ && transport_->downloadAttachment(message.getMessageId(), message.getRoomId(),
                                                     attachment->getTransportMsgId(),
                                                     attachment->getTransportAttachmentId())) {
        VLOG(1, "Download started");
        // The row and the object change together. The row matters at the end:
        // isDownloadStillWanted accepts the finished data only if it still says Downloading.
        db->setAttachmentStatus(AttachmentTransferDownloading, attachment->getAttachmentId());
        attachment->setStatus(AttachmentTransferDownloading);
        attachment->prepareForDownload();
        // Both values belong to the running download and start afresh with every attempt, so a
        // retry takes the content type again and does not count the bytes of the failed attempt
        // towards the size limit.
        downloadFirstChunk_ = true;
        downloadedBytes_ = 0;
        return true;
    }
    VLOG_WARNING("Linphone did not want to start that one - we set the attachment to status "
                 "AttachmentTransferFailed");
    // A refused start is final and does not go back to Waiting. Otherwise checkAttachments would
    // pick the same attachment on each pass.
    db->setAttachmentStatus(AttachmentTransferFailed, attachment->getAttachmentId());
    attachment->setStatus(AttachmentTransferFailed);
    currentDownload_.reset();
    postDownloadUpdate(*attachment, false);
    return false;
}

// Receives a download piece by piece: a chunk with bytes is data, an empty chunk marks the end.
// Pieces go through the size check into a batch, from there to the worker and into the file. The
// end flushes the batch, confirms that the attachment is still wanted and reports it as done.
void ChatHandler::onAttachmentDownloaded(std::string transportAttachmentId, SecureBytes chunk, std::string mimeType,
                                         std::string mimeSubtype) {
    const auto db = database();
    // Late data of an abandoned or replaced download no longer matches the slot and is dropped
    // here, so it cannot end up in the file of the next download.
    if (!db || !currentDownload_ || currentDownload_->getTransportAttachmentId() != transportAttachmentId) {
        VLOG(2, "Data for attachment %s is ignored: it is not the running download", transportAttachmentId.c_str());
        return;
    }
    // Checked before the test for an empty chunk, so an empty file, whose first call is also its
    // end, gets its content type as well.
    if (downloadFirstChunk_) {
        takeDownloadContentType(mimeType, mimeSubtype);
    }
    if (!chunk.empty()) {
        // The piece is counted before it is kept, so the one that crosses the limit is never
        // written. With a limit of 1 MB, byte 1048576 still passes and byte 1048577 fails the
        // download.
        downloadedBytes_ += chunk.size();
        if (downloadedBytes_ > downloadSizeLimit()) {
            failOversizedDownload();
            return;
        }
        batchDownloadPiece(chunk);
        return;
    }
    // The download ends only once its last piece is in the file.
    storeDownloadBatch();
    downloadStore_.finish();
    // Asked only after the store has finished, as the attachment may have been deleted at any time
    // during the transfer. Without this check the Done status below would bring a deleted
    // attachment back.
    if (!isDownloadStillWanted(*currentDownload_)) {
        VLOG_INFO("Attachment %s went while it downloaded: its data is dropped",
                  currentDownload_->getAttachmentId().c_str());
        abandonDownload();
        return;
    }
    VLOG_INFO("File succesfully downloaded.");
    // The local pointer keeps the attachment alive while the slot is already free, so the poll at
    // the end can lead to the next download.
    const auto done = std::move(currentDownload_);
    currentDownload_.reset();
    done->downloadEnded(db);
    // Done is written only after downloadEnded has returned, so no reader of the row sees a
    // finished status before that step.
    db->setAttachmentStatus(AttachmentTransferDone, done->getAttachmentId());
    done->setStatus(AttachmentTransferDone);
    postDownloadUpdate(*done, true);
    triggerPoll();
}

void ChatHandler::batchDownloadPiece(const SecureBytes& piece) {
    // Posting a batch hands the whole buffer to the worker and leaves an empty one behind, so the
    // space is reserved again for each batch. This avoids repeated growth, which would copy the
    // bytes around.
    if (downloadBatch_.capacity() < kDownloadBatchSize) {
        downloadBatch_.reserve(kDownloadBatchSize);
    }
    downloadBatch_.insert(downloadBatch_.end(), piece.begin(), piece.end());
    // With pieces of 16384 bytes the sixteenth brings the batch to 262144 and posts it. Pieces are
    // never split, so a batch may exceed the threshold by part of its last piece.
    if (downloadBatch_.size() >= kDownloadBatchSize) {
        storeDownloadBatch();
    }
}

void ChatHandler::storeDownloadBatch() {
    // Happens when the last piece exactly filled a batch, or when the file has no content at all.
    // Nothing is posted then.
    if (downloadBatch_.empty()) {
        return;
    }
    // Encrypted and written by the worker, in order, while this thread reads the next records.
    downloadStore_.post([attachment = currentDownload_, bytes = std::exchange(downloadBatch_, SecureBytes())] {
        // The job owns its bytes and its own pointer to the attachment, so it stays valid when the
        // slot is cleared or refilled before the worker gets to it.
        attachment->storeData(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    });
}

// Pieces can wait in two places, in the batch not yet posted and in the worker's queue. Both have
// to be emptied, or bytes of an old attempt could end up in the next download.
void ChatHandler::dropDownloadPieces() {
    downloadBatch_.clear();
    downloadStore_.drop();
}

// Converts the engine's limit from megabytes to bytes. The cast to 64 bits comes before the
// multiplication: 4096 MB are 4294967296 bytes, too many for 32 bits. A negative setting counts as
// 0, and so does a missing engine; with 0, any download that has content fails.
uint64_t ChatHandler::downloadSizeLimit() {
    const auto engine = engine_.lock();
    return engine ? static_cast<uint64_t>(std::max(engine->getAttachmentSizeLimitMB(), 0)) * kBytesPerMegabyte : 0;
}

void ChatHandler::failOversizedDownload() {
    // The sender may send more than any attachment may hold: the bytes stop here, not at the
    // end of the disk.
    const auto failed = currentDownload_;
    VLOG_WARNING("Attachment %s is larger than the size limit of %llu bytes: its download fails",
                 failed->getAttachmentId().c_str(), static_cast<unsigned long long>(downloadSizeLimit()));
    // Clears currentDownload_, so the lines below work on the local copy. It leaves the status
    // alone, and Failed has to be set here to keep the attachment out of the queue.
    abandonDownload();
    database()->setAttachmentStatus(AttachmentTransferFailed, failed->getAttachmentId());
    failed->setStatus(AttachmentTransferFailed);
    postDownloadUpdate(*failed, false);
}

// Asks the database and not the object in memory, because a deletion may have worked on another
// object of the same attachment. A missing row and any status other than Downloading both mean no.
bool ChatHandler::isDownloadStillWanted(const Attachment& attachment) {
    const DatabaseResult row = database()->getAttachment(attachment.getAttachmentId());
    return !row.empty() && getFirstRowInt(row, "status") == AttachmentTransferDownloading;
}

void ChatHandler::stopDownloadOf(const Attachment& attachment) {
    // Ids are compared, not pointers: the caller may have loaded its own object for the attachment
    // that is downloading. For any other attachment this does nothing.
    if (currentDownload_ && currentDownload_->getAttachmentId() == attachment.getAttachmentId()) {
        VLOG_INFO("The download of attachment %s stops: the attachment goes", attachment.getAttachmentId().c_str());
        abandonDownload();
    }
}

// Needs a running download, since currentDownload_ is dereferenced unchecked. Waiting pieces are
// dropped before the file is removed, so that they are not written to it afterwards. The status in
// the database is left to the caller.
void ChatHandler::abandonDownload() {
    // The transport may still report data or the end of the transfer: it is no longer the
    // running download's and is ignored.
    dropDownloadPieces();
    util::removeFile(currentDownload_->getEncryptedFilePath());
    currentDownload_.reset();
    triggerPoll();
}

void ChatHandler::deleteAttachmentFiles(Attachment& attachment) {
    // Stopping comes first, or pieces still on their way could be written after the files were
    // deleted.
    stopDownloadOf(attachment);
    attachment.deleteFiles();
}

void ChatHandler::takeDownloadContentType(const std::string& mimeType, const std::string& mimeSubtype) {
    // Cleared before anything can fail, so the type is taken once per attempt even if the reload
    // below does not succeed.
    downloadFirstChunk_ = false;
    const auto db = database();
    const int contentType = Attachment::getContentTypeFromMimeType(mimeType, mimeSubtype);
    // The new type has to be in the row before the reload, because the loader builds the
    // attachment from the database.
    db->setAttachmentContentType(contentType, currentDownload_->getAttachmentId());
    // The stored file is named after the content type: the empty file made for the download
    // gives way to one under the new name.
    const std::string preparedPath = currentDownload_->getEncryptedFilePath();
    auto reloaded = AttachmentLoader(db, engine_).getAttachmentByTransportId(
        currentDownload_->getTransportAttachmentId(), currentDownload_->getMessageId());
    // The download goes on with the old object and its prepared file. Only the type is missed, not
    // the data.
    if (!reloaded) {
        VLOG_WARNING("Attachment %s could not be loaded again; its type stays unknown",
                     currentDownload_->getAttachmentId().c_str());
        return;
    }
    reloaded->setStatus(AttachmentTransferDownloading);
    reloaded->prepareForDownload();
    // If the new type leads to the same path, this is the file just prepared for the download and
    // it must stay.
    if (reloaded->getEncryptedFilePath() != preparedPath) {
        util::removeFile(preparedPath);
    }
    // From here on, batches are posted with the reloaded object and so reach the file under the
    // new name. No piece was batched earlier, as this runs before the first one is taken.
    currentDownload_ = std::move(reloaded);
    VLOG_INFO("Setting attachment type to %s",
              currentDownload_->getMimeType(Attachment::kMimeTypeFull).c_str());
}

void ChatHandler::onAttachmentDownloadFailed(std::string messageId) {
    VLOG_WARNING("ChatHandler::onAttachmentDownloadFailed");
    if (currentDownload_ && currentDownload_->getMessageId() != messageId) {
        // Another transfer failed (an upload, or a download that is no longer ours): the
        // running download goes on and nothing counts against it.
        VLOG_WARNING("The failed transfer of message %s is not the running download", messageId.c_str());
    } else if (currentDownload_) {
        countDownloadFailure();
    }
    // Runs in all cases, also when the failure belonged to another transfer or none was running.
    triggerPoll();
}

void ChatHandler::countDownloadFailure() {
    // The pieces still waiting belong to a failed attempt: the next starts with an empty file.
    dropDownloadPieces();
    const auto db = database();
    const auto failed = std::move(currentDownload_);
    currentDownload_.reset();
    const std::string id = failed->getAttachmentId();
    // Each failure first puts the attachment back in the queue. Only the last permitted attempt
    // replaces this with Failed further down.
    db->setAttachmentStatus(AttachmentTransferWaiting, id);
    failed->setStatus(AttachmentTransferWaiting);
    // Only the attachment that failed last is remembered. If A fails three times, then B once, the
    // next failure of A counts as 1 again.
    if (id != lastFailedDownload_) {
        lastFailedDownload_ = id;
        downloadFailCount_ = 1;
        return;
    }
    ++downloadFailCount_;
    VLOG_WARNING("Fail count = %d", downloadFailCount_);
    // The first failure sets the count to 1 and each further one adds 1, so the fifth in a row
    // ends the retries.
    if (downloadFailCount_ >= kDownloadAttempts) {
        VLOG_WARNING("Attachment download failed 5 times. Setting transfer status to failed.");
        db->setAttachmentStatus(AttachmentTransferFailed, id);
        failed->setStatus(AttachmentTransferFailed);
        // The bytes that arrived before the failure are of no use.
        util::removeFile(failed->getEncryptedFilePath());
        postDownloadUpdate(*failed, false);
        // Forgetting the id lets the attachment start with a fresh count should it ever be queued
        // again.
        lastFailedDownload_.clear();
    }
}

// Lets go of the running download without counting a failure against it. The pieces and the slot
// are cleared even when no database is open.
void ChatHandler::requeueAttachmentDownloads() {
    dropDownloadPieces();
    currentDownload_.reset();
    if (const auto db = database()) {
        db->replaceAttachmentStatus(AttachmentTransferWaiting, AttachmentTransferDownloading);
    }
}

void ChatHandler::postDownloadUpdate(const Attachment& attachment, bool success) {
    // The message may be gone by now, or be of a kind getNormalMessage does not return. The update
    // is still sent, then with a null message and room.
    const auto message = getNormalMessage(attachment.getMessageId(), false);
    const auto room = message ? getRoom(message->getRoomId()) : nullptr;
    send(std::make_shared<AttachmentDownloadUpdate>(attachment.getAttachmentId(), message, room, success));
}

// ---- Uploads ----

SecureBytes ChatHandler::readAttachmentChunk(std::string attachmentId, uint64_t offset, uint64_t size) {
    // The attachment is loaded on the first chunk and kept for the following ones, so an upload
    // does not query the database for every read. removeUploadAttachment ends this.
    auto found = uploadAttachments_.find(attachmentId);
    if (found == uploadAttachments_.end()) {
        // A failed look-up is not remembered, so the next read tries the database again.
        if (auto attachment = getAttachment(attachmentId)) {
            found = uploadAttachments_.emplace(attachmentId, std::move(attachment)).first;
        }
    }
    if (found == uploadAttachments_.end()) {
        // Nothing is sent in place of the file: the transport stops the upload, and the
        // message takes the path of a failed send.
        VLOG(2, "Attachment was not found in database!");
        return {};
    }
    const std::vector<unsigned char> bytes = found->second->readChunk(offset, size);
    return SecureBytes(bytes.begin(), bytes.end());
}

void ChatHandler::removeUploadAttachment(const Attachment& attachment) {
    // Harmless for an attachment without an entry. A chunk read after this would load the
    // attachment again.
    uploadAttachments_.erase(attachment.getAttachmentId());
}

void ChatHandler::markOversizedAttachments(const MessageNormal& message) {
    for (const auto& attachment : message.getAttachments(true)) {
        // Applies to each attachment separately: those within the limit keep their status and
        // their upload entry.
        if (attachment->exceedsSizeLimit()) {
            database()->setAttachmentStatus(AttachmentTransferFailed, attachment->getAttachmentId());
            attachment->setStatus(AttachmentTransferFailed);
            removeUploadAttachment(*attachment);
        }
    }
}

// ---- Progress ----

void ChatHandler::onAttachmentProgress(std::string messageId, std::string transportAttachmentId, int32_t percent) {
    // The value is recorded first and then every entry is looked at, so a call for one transfer
    // can also release a value held back for another.
    recordAttachmentProgress(messageId, transportAttachmentId, percent);
    flushAttachmentProgress();
}

void ChatHandler::recordAttachmentProgress(const std::string& messageId, const std::string& transportAttachmentId,
                                           int32_t percent) {
    const std::string key = messageId + "-" + transportAttachmentId;
    // An existing entry is kept together with its lastPosted time, which is what makes the spacing
    // work across calls. Only the percentage and the update time are overwritten, so values held
    // back in between are replaced by the newest.
    auto [entry, added] = attachmentProgress_.try_emplace(key);
    if (added) {
        entry->second.transportAttachmentId = transportAttachmentId;
        entry->second.messageId = messageId;
    }
    entry->second.percent = percent;
    entry->second.lastUpdated = now();
}

// Limits how often each transfer is reported. After a post at 10000, a value recorded at 10200 is
// held back, and a flush at 10501 sends it. A finished transfer is sent at once, whatever the
// spacing.
void ChatHandler::flushAttachmentProgress() {
    const int64_t time = now();
    for (auto it = attachmentProgress_.begin(); it != attachmentProgress_.end(); ++it) {
        AttachmentProgressEntry& entry = it->second;
        const bool changed = entry.lastUpdated > entry.lastPosted;
        const bool due = entry.percent >= kProgressDone || (changed && time - entry.lastPosted > kProgressSpacingMs);
        if (!due) {
            continue;
        }
        postAttachmentProgress(entry);
        if (entry.percent >= kProgressDone) {
            // Erasing invalidates the iterator, so the loop cannot continue. Entries not reached
            // yet wait for the next flush.
            attachmentProgress_.erase(it);
            return;
        }
        entry.lastPosted = time;
    }
}

void ChatHandler::postAttachmentProgress(const AttachmentProgressEntry& entry) {
    const auto db = database();
    // The transport knows the attachment by its own id, listeners by ours. The row supplies our id
    // and, through its status, the direction of the transfer.
    const DatabaseResult attachment =
        db ? db->getAttachmentByTransportId(entry.transportAttachmentId, entry.messageId) : DatabaseResult{};
    if (attachment.empty()) {
        VLOG(2, "Progress of unknown attachment %s of message %s", entry.transportAttachmentId.c_str(),
             entry.messageId.c_str());
        return;
    }
    const bool upload = attachment.front().getInt("status") == AttachmentTransferOutgoing;
    const std::string roomId = getFirstRowText(db->getMessage(entry.messageId), "roomid");
    send(std::make_shared<AttachmentProgressUpdate>(roomId, attachment.front().getText("attachmentid"), entry.percent,
                                                    upload));
}

// ---- Deleting files ----

void ChatHandler::handleDeleteAttachmentFileRequest(const std::shared_ptr<DeleteAttachmentFileReq>& request) {
    const std::string& id = request->getAttachmentId();
    const auto attachment = getAttachment(id);
    const auto engine = engine_.lock();
    // Stays false on each refusal below. Only a finished attachment, with the feature enabled,
    // gets as far as the deletion.
    bool success = false;
    if (!attachment) {
        VLOG_WARNING("Could not find attachment to delete (id '%s').  Failing request.", id.c_str());
    } else if (attachment->getStatus() != AttachmentTransferDone) {
        VLOG_WARNING("Could not delete attachment file because of transferStatus = %u",
                     static_cast<unsigned>(attachment->getStatus()));
    } else if (!engine || !engine->isFeatureEnabled(FeatureAllowDeleteMesssage)) {
        VLOG_WARNING("Trying to delete a message attachment, which is not permitted by a feature flag");
    } else {
        success = markAttachmentAsDeleted(attachment,
                                          engine->isFeatureEnabled(FeatureKeepDeletedMessageContentForArchive));
    }
    // Sent on every path, so the requester also hears about a refusal.
    send(std::make_shared<DeleteAttachmentFileResp>(request, id, success));
}

// Checks neither the status nor the feature flag; that is up to the caller. The row stays in
// either case and is marked as deleted, and the flag decides only whether the files stay too.
bool ChatHandler::markAttachmentAsDeleted(const std::shared_ptr<Attachment>& attachment,
                                          bool keepAttachmentForArchiving) {
    if (!attachment) {
        VLOG_WARNING("Cannot delete null attachment.  Failing request.");
        return false;
    }
    if (keepAttachmentForArchiving) {
        // Only a whole file is worth keeping: a download still running is not.
        stopDownloadOf(*attachment);
        VLOG(1, "Attachment marked as deleted, but attachment files preserved");
    } else {
        deleteAttachmentFiles(*attachment);
    }
    database()->setAttachmentStatus(AttachmentTransferDeleted, attachment->getAttachmentId());
    attachment->setStatus(AttachmentTransferDeleted);
    VLOG(1, "markAttachmentAsDeleted: id=%s, keepAttachmentForArchiving=%u", attachment->getAttachmentId().c_str(),
         keepAttachmentForArchiving ? 1U : 0U);
    return true;
}

// ---- Queries and previews ----

std::shared_ptr<Attachment> ChatHandler::getAttachment(const std::string& attachmentId) {
    const auto db = database();
    // An empty id or a closed database gives null, the same answer as for an attachment that
    // cannot be found.
    return db && !attachmentId.empty() ? AttachmentLoader(db, engine_).getAttachment(attachmentId) : nullptr;
}

std::vector<std::shared_ptr<Attachment>> ChatHandler::getRoomAttachments(const std::string& roomId,
                                                                         bool includeLocations) {
    const auto db = database();
    return db ? AttachmentLoader(db, engine_).getRoomAttachments(roomId, includeLocations, false)
              : std::vector<std::shared_ptr<Attachment>>{};
}

std::vector<std::shared_ptr<Attachment>> ChatHandler::getAllAttachments(bool includeLocations) {
    const auto db = database();
    return db ? AttachmentLoader(db, engine_).getAllAttachments(includeLocations, false)
              : std::vector<std::shared_ptr<Attachment>>{};
}

void ChatHandler::handleRoomGetAttachmentsRequest(const std::shared_ptr<RoomGetAttachmentsReq>& request) {
    const auto room = request->getRoom();
    // A request without a room is answered with an empty list, not left open.
    send(std::make_shared<RoomGetAttachmentsResp>(
        request, room ? getRoomAttachments(room->getRoomId(), request->getIncludeLocations())
                      : std::vector<std::shared_ptr<Attachment>>{}));
}

void ChatHandler::handleGetAttachmentsRequest(const std::shared_ptr<GetAttachmentsReq>& request) {
    send(std::make_shared<GetAttachmentsResp>(request, getAllAttachments(request->getIncludeLocations())));
}

void ChatHandler::handleAttachmentThumbnailSetRequest(const std::shared_ptr<AttachmentThumbnailSetReq>& request) {
    const auto db = database();
    // Both are needed, as the thumbnail is stored through the database. If one is missing, the
    // response below is still sent and does not carry the failure.
    if (const auto attachment = request->getAttachment(); attachment && db) {
        const SecureBytes& bytes = request->getThumbnail();
        attachment->setThumbnailData(db, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    } else {
        VLOG_WARNING("Thumbnail request without attachment or database");
    }
    send(std::make_shared<AttachmentThumbnailSetResp>(request));
}

} // namespace vantorel
