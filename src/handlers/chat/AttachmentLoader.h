#pragma once

#include "db/DatabaseResult.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class Attachment;
class Database;
class DatabaseResultRow;
class MessengerImpl;

// Turns attachment rows of the main database into attachment objects, one query per way of
// finding them. The list queries leave deleted attachments (transfer status 6) out unless
// asked to keep them; single look-ups always keep them. Runs on the caller's thread; the
// database locks itself.
class AttachmentLoader {
public:
    AttachmentLoader(std::shared_ptr<Database> database, std::weak_ptr<MessengerImpl> engine);

    std::shared_ptr<Attachment> getAttachment(const std::string& attachmentId);
    std::shared_ptr<Attachment> getAttachmentByTransportId(const std::string& transportAttachmentId,
                                                           const std::string& messageId);
    // The next attachment of the migration status (1 export, 2 import) or of status 4.
    std::shared_ptr<Attachment> getNextMigrationAttachment(int migrationStatus);
    std::vector<std::shared_ptr<Attachment>> getMessageAttachments(const std::string& messageId, bool keepDeleted);
    std::vector<std::shared_ptr<Attachment>> getRoomAttachments(const std::string& roomId, bool includeLocations,
                                                                bool keepDeleted);
    std::vector<std::shared_ptr<Attachment>> getAllAttachments(bool includeLocations, bool keepDeleted);

private:
    std::vector<std::shared_ptr<Attachment>> buildAttachments(const DatabaseResult& rows, bool keepDeleted) const;
    std::shared_ptr<Attachment> build(const DatabaseResultRow& row) const;
    std::shared_ptr<Attachment> first(const DatabaseResult& rows) const;

    std::shared_ptr<Database> database_;
    std::weak_ptr<MessengerImpl> engine_;
};

} // namespace vantorel
