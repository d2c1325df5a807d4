#pragma once

// Where an attachment stands in a device migration (column migration_status of attachments).

#include <cstdint>

namespace vantorel {

enum AttachmentMigrationStatus : int32_t {
    AttachmentMigrationNone = 0,
    AttachmentMigrationToUpload = 1,
    AttachmentMigrationToDownload = 2,
    AttachmentMigrationDone = 3,
    // Failed; the next successful transfer turns these back into ToUpload or ToDownload.
    AttachmentMigrationRetry = 4,
    // Given up by the import: the old device's file never arrived.
    AttachmentMigrationMissing = 5,
};

} // namespace vantorel
