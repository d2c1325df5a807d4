#pragma once

// The state of a device migration's export side as the application sees it.

#include <cstdint>

namespace vantorel {

enum MigrationExportState : int32_t {
    MigrationExportStateNotStarted = 0,
    MigrationExportStateStarted = 1,
    MigrationExportStateDone = 2,
    MigrationExportStateError = 3,
    MigrationExportStateCancelled = 4,
};

} // namespace vantorel
