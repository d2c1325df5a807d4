#pragma once

// The steps of a device migration's export side; the numbers are persisted.
// The export has one step fewer than the import, so Resume is 9 here.

#include <cstdint>

namespace vantorel {

enum MigrationExportStateInternal : int32_t {
    MigrationExportStateInternalIdle = 0,
    MigrationExportStateInternalFetchMigCert = 1,
    MigrationExportStateInternalUploadChatsdb = 2,
    MigrationExportStateInternalUploadEncDbKeyPack = 3,
    MigrationExportStateInternalMarkAttachments = 4,
    MigrationExportStateInternalMainPartDone = 5,
    MigrationExportStateInternalAttachmentUpload = 6,
    MigrationExportStateInternalAllDone = 7,
    MigrationExportStateInternalError = 8,
    MigrationExportStateInternalResume = 9,
};

} // namespace vantorel
