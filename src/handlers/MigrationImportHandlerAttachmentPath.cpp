// Where the import writes a moved attachment's file: this device's own attachment folder, by
// the attachment's id. The path in the old device's database is another device's (or
// anybody's who could change that database) and is not used.

#include "communication-sdk/Attachment.h"
#include "handlers/MigrationImportHandler.h"
#include "messenger/MessengerImpl.h"

#include <filesystem>

namespace vantorel {

namespace {

// The id as one file name: separators, control characters and ".." taken out.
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
    return name;
}

} // namespace

std::string MigrationImportHandler::ownAttachmentPath(const Attachment& attachment) const {
    const auto messenger = engine();
    const std::string storage = messenger ? messenger->getStorageDirectory() : std::string();
    const std::string id = attachment.getAttachmentId();
    const std::string name = migratedAttachmentFileName(id);
    if (storage.empty() || name.empty()) {
        return {};
    }
    // The chat handling's path for a received attachment is its folder, the id and the
    // extension of the content type.
    const std::string extension = attachment.getFileExtension();
    const std::string suffix = extension.empty() ? std::string() : "." + extension;
    const std::string received = attachment.getEncryptedFilePath();
    const std::string folder = received.substr(0, received.size() - id.size() - suffix.size());
    const std::filesystem::path target = std::filesystem::path(folder + name + suffix).lexically_normal();
    const std::filesystem::path inside = std::filesystem::path(folder).lexically_normal();
    const std::filesystem::path root = std::filesystem::path(storage + "/").lexically_normal();
    const bool inFolder = target.has_filename() && target.parent_path() == inside.parent_path();
    const std::string insideText = inside.generic_string();
    if (!inFolder || insideText.compare(0, root.generic_string().size(), root.generic_string()) != 0) {
        return {};
    }
    return target.generic_string();
}

} // namespace vantorel
