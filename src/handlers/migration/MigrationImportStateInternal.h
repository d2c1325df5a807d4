#pragma once

// The steps of a device migration's import side; the numbers are persisted.

#include <cstdint>

namespace vantorel {

enum MigrationImportStateInternal : int32_t {
    MigrationImportStateInternalIdle = 0,
    MigrationImportStateInternalUploadMigCert = 1,
    MigrationImportStateInternalFetchEncDbKey = 2,
    MigrationImportStateInternalFetchChatsDb = 3,
    MigrationImportStateInternalMergeDb = 4,
    MigrationImportStateInternalMainPartDone = 5,
    MigrationImportStateInternalAttachmentDownload = 6,
    MigrationImportStateInternalEndSession = 7,
    MigrationImportStateInternalAllDone = 8,
    MigrationImportStateInternalError = 9,
    MigrationImportStateInternalResume = 10,
};

} // namespace vantorel
