#pragma once

// What a device migration keeps across restarts of the program: the step the import side and
// the step the export side last entered and the migration session id, as three entries of the
// main database's key-value table. From them it answers which side must be resumed at
// start-up and how far the attachment transfer has come, and it knows whether the server
// offers migration at all. It holds no state of its own: every operation reads or writes the
// database at once, on the caller's thread.

#include "handlers/migration/MigrationExportStateInternal.h"
#include "handlers/migration/MigrationImportStateInternal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantorel {

class Database;
class MigrationAttachmentProgress;
class ServiceLocator;
class WebRequestProvider;

class MigrationStateHandler {
public:
    static constexpr const char* kImportStateKey = "migrationImportState";
    static constexpr const char* kExportStateKey = "migrationExportState";
    static constexpr const char* kSessionIdKey = "session-id";

    // What getMigrationTypeToResume answers.
    static constexpr std::int32_t kResumeNothing = 0;
    static constexpr std::int32_t kResumeImport = 1;
    static constexpr std::int32_t kResumeExport = 2;

    // The web request provider is taken from the locator (none without a locator).
    MigrationStateHandler(std::shared_ptr<Database> database, const std::shared_ptr<ServiceLocator>& serviceLocator);

    // 0 (Idle) when nothing is stored.
    std::int32_t loadImportState();
    std::int32_t loadExportState();
    void storeImportState(std::int32_t state);
    void storeExportState(std::int32_t state);
    // Empty when nothing is stored.
    std::string loadSessionId();
    // Stored as given, also when empty.
    void storeSessionId(const std::string& sessionId);

    // kResumeNothing without a session id, kResumeImport while the import's attachments
    // move (steps 6 and 7), otherwise kResumeExport.
    std::int32_t getMigrationTypeToResume();
    // The counts for the attachment migration status that still counts as remaining
    // (1 export, 2 import).
    std::shared_ptr<MigrationAttachmentProgress> computeAttachmentProgress(const std::string& sessionId,
                                                                           std::int32_t attachmentMigrationStatus);
    // The progress of the running transfer; zero counts when none runs.
    std::shared_ptr<MigrationAttachmentProgress> getAttachmentProgress();
    // Whether the server's endpoint table names "migration-start-session".
    bool isMigrationSupportedByServer();

    // ---- Observing the stored entries ----
    // Called on the storing thread right after a step or the session id was stored, with the
    // entry's key and stored value; one observer for the process, empty for none. Lets a test
    // stop a device's program at the moment a migration step has been stored.
    using StoredEntryObserver = std::function<void(const std::string& key, const std::string& value)>;
    static void setStoredEntryObserver(StoredEntryObserver observer);

private:
    std::int32_t loadNumber(const char* keyword);
    std::string loadText(const char* keyword);
    void storeText(const char* keyword, const std::string& value);

    std::shared_ptr<Database> database_;
    std::shared_ptr<WebRequestProvider> webRequestProvider_;
};

} // namespace vantorel
