#pragma once

#include "communication-sdk/Request.h"
#include "threads/EventSender.h"
#include "threads/RequestQueueThread.h"

#include <memory>
#include <string>

namespace vantorel {

class CreateUnencryptedTempFileReq;
class MigrationHandler;
class ProvisioningHandler;

// The thread for the engine's slower work that never touches the SIP stack. It
// dispatches each request by its type id and, after every turn, runs the periodic
// work; without requests it still turns once a second, except in background mode with
// nothing to do, when it sleeps until the next request. A request posted from the SDK
// thread itself is queued like any other and handled in a later turn.
class SdkThread : public RequestQueueThread {
public:
    // outputThread: where the thread's own answers go.
    SdkThread(std::shared_ptr<EventSender> outputThread, const std::string& nameSuffix);
    ~SdkThread() override;

    // Wiring. The migration handler may be set while the thread runs.
    void setProvisioningHandler(std::shared_ptr<ProvisioningHandler> provisioningHandler);
    void setMigrationHandler(std::shared_ptr<MigrationHandler> migrationHandler);

    // Stopping, a handler has work in progress, or requests are waiting.
    bool isBusy() override;

private:
    RequestPtr waitForRequest() override;
    void handleRequest(const RequestPtr& request) override;
    // Hands the request to its handling; false for a type id that is not the thread's, or a
    // request of another class than its type id promises.
    bool dispatch(const RequestPtr& request);
    // Migration requests go to the migration handler that is set (the engine answers them
    // when none is).
    bool dispatchMigration(const RequestPtr& request);
    void createUnencryptedTempFile(const std::shared_ptr<CreateUnencryptedTempFileReq>& request);
    void afterTurn() override;
    void releaseCollaborators() override;
    void notifyTaskExpired() override;
    void periodicWork();
    bool isBusyLocked() const;

    std::shared_ptr<EventSender> outputThread_;
    std::shared_ptr<ProvisioningHandler> provisioningHandler_;
    // Guarded by the queue mutex: the engine creates it while the loop runs.
    std::shared_ptr<MigrationHandler> migrationHandler_;
    // The flag of the latest background-mode request; only the loop uses it.
    bool backgroundMode_ = false;
};

using SdkThreadPtr = std::shared_ptr<SdkThread>;

} // namespace vantorel
