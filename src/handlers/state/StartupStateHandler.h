#pragma once

#include <memory>

namespace vantorel {

class Database;

// The start-up state: one number in the database's key-value table that tells the engine,
// after a restart, how far enrolment or device migration had gone. 0 means none is stored.
// The handler has no data of its own; the engine passes its main database.
class StartupStateHandler {
public:
    // The stored states.
    static constexpr int kNotSet = 0;
    static constexpr int kNormal = 1;
    static constexpr int kRevoked = 2;
    // Set for a device that was not provisioned when its main database was first opened.
    static constexpr int kCreatedBeforeProvisioning = 3;
    static constexpr int kWaitingForMigrationChoice = 4;
    static constexpr int kExportRunning = 5;
    static constexpr int kImportRunning = 6;

    static void setStartupState(const std::shared_ptr<Database>& database, int state);
    // A stored text that holds no number in the int range reads as 0, with a warning, so
    // that a damaged value cannot stop the engine's start.
    static int getStartupState(const std::shared_ptr<Database>& database);
};

} // namespace vantorel
