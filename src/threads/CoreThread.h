#pragma once

#include "threads/NativeThread.h"
#include "threads/Request.h"
#include "threads/RequestRouter.h"
#include "threads/RequestSender.h"
#include "threads/SleepState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>

namespace vantorel {

class CallHandler;
class ChatHandler;
class Database;
class ServiceLocator;
class TransportBase;

// The thread that owns the SIP transport: every call into the SIP stack happens here.
// It hands each request to every handler that the router holds for its type and then
// to its own cases, and between requests it drives the transport at the pace that the
// transport asks for and runs the chat and call handlers' periodic work.
class CoreThread : public RequestSender {
public:
    CoreThread(std::shared_ptr<TransportBase> transport, std::string nameSuffix,
               std::shared_ptr<RequestRouter> router);
    ~CoreThread() override;

    // Wiring, before start.
    void setServiceLocator(std::shared_ptr<ServiceLocator> serviceLocator);
    void setCallHandler(std::shared_ptr<CallHandler> callHandler);
    void setChatHandler(std::shared_ptr<ChatHandler> chatHandler);
    // The main database, once it has opened (any thread, also while running): passed
    // on to the call and chat handlers, then kept. Ignored while stopping.
    void setDatabase(std::shared_ptr<Database> database);

    // Reports Busy, gives the handlers the transport and starts the thread. Throws
    // std::logic_error when the engine has not been set.
    void start() override;
    // Ends the loop (the transport is shut down on its way out) and releases the
    // collaborators. Requests still queued are never handled.
    void stop();

    // Posts a request. From the core thread itself the request is handled at once, on
    // the caller's stack; from any other thread it is queued. Dropped before start and
    // after stop.
    void sendRequest(const RequestPtr& request) override;

    // A handler has work in progress or requests are waiting.
    bool isBusy();

private:
    using Clock = std::chrono::steady_clock;

    void run();
    RequestPtr waitForRequest();
    void handleRequest(const RequestPtr& request);
    bool handleBuiltInRequest(const RequestPtr& request);
    void iterate();
    bool isLinphoneRunning() const;
    void reportSleepState(SleepState state) const;
    void onTaskExpired();

    std::unique_ptr<NativeThread> thread_;
    std::mutex queueMutex_;
    std::condition_variable queueSignal_;
    std::queue<RequestPtr> queue_;
    std::string nameSuffix_;
    int32_t nextWaitMs_ = 1;
    std::atomic<bool> started_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<std::thread::id> loopThread_;
    std::shared_ptr<ServiceLocator> serviceLocator_;
    std::function<void()> taskExpiry_;
    std::shared_ptr<CallHandler> callHandler_;
    std::shared_ptr<ChatHandler> chatHandler_;
    std::shared_ptr<TransportBase> transport_;
    Clock::time_point lastIterate_;
    Clock::time_point lastPeriodic_;
    Clock::time_point lastAddOnTick_;
    std::shared_ptr<RequestRouter> router_;
    // Set by the engine's thread while the loop runs; guarded by the queue mutex.
    std::shared_ptr<Database> database_;
};

using CoreThreadPtr = std::shared_ptr<CoreThread>;

} // namespace vantorel
