// Where the import writes a moved attachment's file: this device's own attachment folder, by
// the attachment's id. The path in the old device's database is another device's (or
// anybody's who could change that database) and is not used.

#include "communication-sdk/Attachment.h"
#include "handlers/migration/MigrationImportHandler.h"

namespace vantorel {

namespace {

// The id as one file name: separators, control characters and ".." taken out; empty when
// nothing that names a file is left.
std::string migratedAttachmentFileName(const std::string& attachmentId) {
    std::string name;
    for (const char c : attachmentId) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '/' && c != '\\' && byte >= 0x20 && byte != 0x7f) {
            name.push_back(c);
        }
    }
    for (auto at = name.find(".."); at != std::string::npos; at = name.find("..")) {
        name.erase(at, 2);
    }
    return name == "." ? std::string() : name;
}

} // namespace

std::string MigrationImportHandler::ownAttachmentPath(const Attachment& attachment) const {
    const std::string id = attachment.getAttachmentId();
    const std::string name = migratedAttachmentFileName(id);
    if (name.empty()) {
        return {};
    }
    // The chat handling's own path for a received attachment: this device's attachment
    // folder, the id and the extension of the content type.
    const std::string received = attachment.getEncryptedFilePath();
    if (name == id) {
        return received;
    }
    // An id that is no plain file name: the same place under its cleaned name.
    const std::string extension = attachment.getFileExtension();
    const std::string suffix = extension.empty() ? std::string() : "." + extension;
    return received.substr(0, received.size() - id.size() - suffix.size()) + name + suffix;
}

} // namespace vantorel
