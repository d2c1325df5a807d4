/*
 * Fetches attachment rows from the database and turns them into shared objects. Each public
 * look-up runs one query and hands the rows to buildAttachments(), the single look-ups by way of
 * first(). There build() picks the class for a row, and deleted attachments are dropped unless the
 * caller keeps them. Nothing is cached, so two look-ups of one attachment build two objects.
 */
#include "handlers/chat/AttachmentLoader.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/Location.h"
#include "db/Database.h"
#include "db/DatabaseResultRow.h"

#include <utility>

namespace vantorel {

// The database is shared and is used without a null check by the look-ups, so it must be set. The
// engine is held weakly: the loader does not keep it alive and only passes the reference on to the
// objects it builds.
AttachmentLoader::AttachmentLoader(std::shared_ptr<Database> database, std::weak_ptr<MessengerImpl> engine)
    : database_(std::move(database)), engine_(std::move(engine)) {}

// Gives null when no row matches; a deleted attachment is still returned.
std::shared_ptr<Attachment> AttachmentLoader::getAttachment(const std::string& attachmentId) {
    return first(database_->getAttachment(attachmentId));
}

std::shared_ptr<Attachment> AttachmentLoader::getAttachmentByTransportId(const std::string& transportAttachmentId,
                                                                         const std::string& messageId) {
    return first(database_->getAttachmentByTransportId(transportAttachmentId, messageId));
}

std::shared_ptr<Attachment> AttachmentLoader::getNextMigrationAttachment(int migrationStatus) {
    return first(database_->getNextMigrationAttachment(migrationStatus));
}

// There is no switch for locations here: a location among the rows is built as one.
std::vector<std::shared_ptr<Attachment>> AttachmentLoader::getMessageAttachments(const std::string& messageId,
                                                                                 bool keepDeleted) {
    return buildAttachments(database_->getMessageAttachments(messageId), keepDeleted);
}

// The two switches work at different places: includeLocations chooses the query, while keepDeleted
// filters the objects after they are built.
std::vector<std::shared_ptr<Attachment>> AttachmentLoader::getRoomAttachments(const std::string& roomId,
                                                                              bool includeLocations,
                                                                              bool keepDeleted) {
    return buildAttachments(includeLocations ? database_->getRoomAttachments(roomId)
                                             : database_->getRoomAttachmentsExceptLocations(roomId),
                            keepDeleted);
}

std::vector<std::shared_ptr<Attachment>> AttachmentLoader::getAllAttachments(bool includeLocations,
                                                                             bool keepDeleted) {
    return buildAttachments(includeLocations ? database_->getAllAttachments()
                                             : database_->getAllAttachmentsExceptLocations(),
                            keepDeleted);
}

// Keeps the order of the rows. The result can be shorter than the rows, so the reserved size is
// only an upper bound.
std::vector<std::shared_ptr<Attachment>> AttachmentLoader::buildAttachments(const DatabaseResult& rows,
                                                                            bool keepDeleted) const {
    std::vector<std::shared_ptr<Attachment>> attachments;
    attachments.reserve(rows.size());
    for (const DatabaseResultRow& row : rows) {
        auto attachment = build(row);
        // The status is asked of the built object, so a deleted row is built too before it is
        // dropped.
        if (keepDeleted || attachment->getStatus() != AttachmentTransferDeleted) {
            attachments.push_back(std::move(attachment));
        }
    }
    return attachments;
}

// A stored location comes back as a location, everything else as a plain attachment.
std::shared_ptr<Attachment> AttachmentLoader::build(const DatabaseResultRow& row) const {
    // Both classes are returned as Attachment, so a caller that needs the location itself has to
    // cast.
    if (row.getInt("contentType") == Location::kContentType) {
        return Location::createFromDatabase(row, engine_);
    }
    return Attachment::createFromDatabase(row, engine_);
}

// Passes true for keepDeleted, so that a look-up by id can tell a deleted attachment from an
// unknown one, which gives null. All rows are built although only the first is used.
std::shared_ptr<Attachment> AttachmentLoader::first(const DatabaseResult& rows) const {
    const auto attachments = buildAttachments(rows, true);
    return attachments.empty() ? nullptr : attachments.front();
}

} // namespace vantorel
