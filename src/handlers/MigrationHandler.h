#pragma once

namespace vantorel {

// The common base of the device-migration export and import handlers, whose steps run
// on the SDK thread. This declares what the SDK thread's loop calls.
class MigrationHandler {
public:
    virtual ~MigrationHandler() = default;

    // False while a migration runs.
    virtual bool isIdle() = 0;
    // Retries a pending import download when it is due; after every SDK thread turn.
    virtual void checkImportRetry() = 0;
};

} // namespace vantorel
