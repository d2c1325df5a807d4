#pragma once

#include "threads/EventSender.h"
#include "threads/NativeThread.h"
#include "threads/Request.h"
#include "threads/RequestSender.h"
#include "threads/SleepState.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>

namespace vantorel {

class MigrationHandler;
class ProvisioningHandler;
class ServiceLocator;

// The thread for the engine's slower work that never touches the SIP stack. It
// dispatches each request by its type id and, after every turn, runs the periodic
// work; without requests it still turns once a second.
class SdkThread : public RequestSender {
public:
    // outputThread: where the thread's own answers go.
    SdkThread(std::shared_ptr<EventSender> outputThread, std::string nameSuffix);
    ~SdkThread() override;

    // Wiring. The migration handler may be set while the thread runs.
    void setProvisioningHandler(std::shared_ptr<ProvisioningHandler> provisioningHandler);
    void setServiceLocator(std::shared_ptr<ServiceLocator> serviceLocator);
    void setMigrationHandler(std::shared_ptr<MigrationHandler> migrationHandler);

    // Reports Busy and starts the thread. Throws std::logic_error when the engine has
    // not been set.
    void start() override;
    // Ends the loop and releases the collaborators. Requests still queued are never
    // handled.
    void stop();

    // Posts a request, also from the SDK thread itself: it is always queued and handled
    // in a later turn. Dropped before start and after stop.
    void sendRequest(const RequestPtr& request) override;

    // Stopping, a handler has work in progress, or requests are waiting.
    bool isBusy();

private:
    void run();
    RequestPtr waitForRequest();
    void handleRequest(const RequestPtr& request);
    void periodicWork();
    bool isBusyLocked() const;
    void reportSleepState(SleepState state) const;
    void onTaskExpired();

    std::unique_ptr<NativeThread> thread_;
    mutable std::mutex queueMutex_;
    std::condition_variable queueSignal_;
    std::queue<RequestPtr> queue_;
    std::shared_ptr<EventSender> outputThread_;
    std::atomic<bool> started_ = false;
    std::atomic<bool> stop_ = false;
    std::shared_ptr<ProvisioningHandler> provisioningHandler_;
    // Guarded by the queue mutex: the engine creates it while the loop runs.
    std::shared_ptr<MigrationHandler> migrationHandler_;
    std::string nameSuffix_;
    std::shared_ptr<ServiceLocator> serviceLocator_;
    std::function<void()> taskExpiry_;
};

using SdkThreadPtr = std::shared_ptr<SdkThread>;

} // namespace vantorel
