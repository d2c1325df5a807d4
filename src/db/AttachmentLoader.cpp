/*
 * Turns a message's attachment rows, read with one database query, into shared objects by handing
 * each row and the engine reference to the factory its contentType selects.
 */
#include "db/AttachmentLoader.h"

#include "communication-sdk/AttachmentTransferStatus.h"
#include "db/Database.h"
#include "db/DatabaseResultRow.h"
#include "objects/Attachment.h"
#include "objects/Location.h"

#include <utility>

namespace vantorel {

// The database is co-owned, while the weak reference does not keep the engine alive.
AttachmentLoader::AttachmentLoader(std::shared_ptr<Database> database, std::weak_ptr<MessengerImpl> engine)
    : database_(std::move(database)), engine_(std::move(engine)) {}

std::vector<std::shared_ptr<Attachment>> AttachmentLoader::getMessageAttachments(const std::string& messageId,
                                                                                 bool includeAll) const {
    std::vector<std::shared_ptr<Attachment>> attachments;
    // Without rows the loop is skipped and the result is empty.
    for (const DatabaseResultRow& row : database_->getMessageAttachments(messageId)) {
        std::shared_ptr<Attachment> attachment;
        if (row.getInt("contentType") == Location::kContentType) {
            attachment = Location::createFromDatabase(row, engine_);
        } else {
            attachment = Attachment::createFromDatabase(row, engine_);
        }
        // The status comes from the built object, so even a row that is then dropped is
        // constructed first.
        if (includeAll || attachment->getStatus() != AttachmentTransferDeleted) {
            attachments.push_back(std::move(attachment));
        }
    }
    return attachments;
}

} // namespace vantorel
