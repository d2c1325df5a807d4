#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vantorel {

// How far the attachment transfer of a migration has come, for one side.
class MigrationAttachmentProgress {
public:
    MigrationAttachmentProgress(std::string sessionId, std::int32_t done, std::int32_t total, bool import)
        : sessionId_(std::move(sessionId)), done_(done), total_(total), import_(import) {}

    const std::string& getSessionId() const { return sessionId_; }
    // Attachments already transferred.
    std::int32_t getDone() const { return done_; }
    // Attachments taking part in the migration.
    std::int32_t getTotal() const { return total_; }
    std::int32_t getRemaining() const { return total_ - done_; }
    // True on the import side; false on the export side or when no transfer runs.
    bool isImport() const { return import_; }

private:
    std::string sessionId_;
    std::int32_t done_;
    std::int32_t total_;
    bool import_;
};

} // namespace vantorel
