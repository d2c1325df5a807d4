#pragma once

// The state of a device migration's import side as the application sees it.

#include <cstdint>

namespace vantorel {

enum MigrationImportState : int32_t {
    MigrationImportStateNotStarted = 0,
    MigrationImportStateStarted = 1,
    MigrationImportStateWaitingForExport = 2,
    MigrationImportStateDone = 3,
    MigrationImportStateError = 4,
    MigrationImportStateCancelled = 5,
};

} // namespace vantorel
