#pragma once

// Why a device migration ended in its Error state: the code of the Error update
// (MigrationImportResp, MigrationExportResp), for the application to tell the user.

#include <cstdint>

namespace vantorel {

enum MigrationErrorCode : int32_t {
    // No failure was recorded: a migration resumed in its Error step at a start.
    MigrationErrorNone = 0,
    // A transfer failed: no answer, an answer other than the expected one, or data that cannot be
    // stored or read.
    MigrationErrorTransfer = 1,
    // The import was started on a device that is not newly provisioned.
    MigrationErrorNotProvisioned = 2,
    // The server did not hand out the new device's certificate.
    MigrationErrorCertificateAnswer = 3,
    // The server offers no migration, or not every step of it.
    MigrationErrorNotOffered = 4,
    // Migration is switched off for the organisation.
    MigrationErrorDisabled = 5,
    // A migration of the other side is under way on this device.
    MigrationErrorOtherSideRunning = 6,
    // The database key package or the chat database that the new device fetched was not made by
    // a device of the user: the package was not made by your device.
    MigrationErrorNotFromOwnDevice = 7,
};

} // namespace vantorel
