#pragma once

#include <cstdint>

namespace vantorel {

// The named flags through which the engine's components coordinate start-up and
// connection.
enum class SystemState : int32_t {
    DbKeyAvailable = 0,
    Provisioned = 1,
    ReadyToStart = 2,
    Connected = 3,
    MainDbOpen = 4,
    MaintenanceMode = 5,
    MigrationDone = 6,
    Linphone = 7,
    BackgroundMode = 8,
    IdleMode = 9,
};

// The table of system-state flags, found through the service locator. This declares
// what the request threads read of it.
class SystemStateHandler {
public:
    virtual ~SystemStateHandler() = default;

    // The flag's value; false when it was never set.
    virtual bool getState(SystemState state) = 0;
};

} // namespace vantorel
