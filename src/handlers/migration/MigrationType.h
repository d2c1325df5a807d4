#pragma once

#include <cstdint>

namespace vantorel {

// The side of a device migration that a handler runs.
enum MigrationType : int32_t {
    MigrationTypeImport = 0,
    MigrationTypeExport = 1,
};

} // namespace vantorel
