#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class Attachment;
class Database;
class MessengerImpl;

// Builds the attachments stored for a message, each as its kind: a location for the location
// content type, a plain attachment otherwise.
class AttachmentLoader {
public:
    AttachmentLoader(std::shared_ptr<Database> database, std::weak_ptr<MessengerImpl> engine);

    // In row order; with includeAll false, deleted attachments are left out.
    std::vector<std::shared_ptr<Attachment>> getMessageAttachments(const std::string& messageId,
                                                                   bool includeAll) const;

private:
    std::shared_ptr<Database> database_;
    std::weak_ptr<MessengerImpl> engine_;
};

} // namespace vantorel
