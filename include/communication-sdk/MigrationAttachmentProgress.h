#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vantorel {

// How far the attachment transfer of a migration has come, for one side.
class MigrationAttachmentProgress {
public:
    MigrationAttachmentProgress(std::string sessionId, std::int32_t done, std::int32_t total, bool import,
                                std::int32_t missing = 0)
        : sessionId_(std::move(sessionId)), done_(done), total_(total), import_(import), missing_(missing) {}

    const std::string& getSessionId() const { return sessionId_; }
    // Attachments already transferred.
    std::int32_t getDone() const { return done_; }
    // Attachments taking part in the migration.
    std::int32_t getTotal() const { return total_; }
    std::int32_t getRemaining() const { return total_ - done_; }
    // True on the import side; false on the export side or when no transfer runs.
    bool isImport() const { return import_; }
    // Of the done ones, the attachments the import gave up on: their files never arrived.
    std::int32_t getMissing() const { return missing_; }

private:
    std::string sessionId_;
    std::int32_t done_;
    std::int32_t total_;
    bool import_;
    std::int32_t missing_;
};

} // namespace vantorel
