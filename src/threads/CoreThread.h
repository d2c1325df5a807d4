#pragma once

#include "communication-sdk/Request.h"
#include "platform/ReadableWait.h"
#include "threads/EventSender.h"
#include "threads/RequestQueueThread.h"
#include "threads/RequestRouter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {

class BackgroundPolicyHandler;
class CallHandler;
class MergeImportedChatDbReq;
class RegisterDeviceReq;
class ChatHandler;
class ConnectionHandler;
class Database;
class TransportBase;

// The thread that owns the SIP transport: every call into the SIP stack happens here.
// It hands each request to every handler that the router holds for its type and then
// to its own cases, and between requests it drives the transport at the pace that the
// transport asks for and runs the chat and call handlers' periodic work. Start hands
// the transport to the handlers and the loop shuts it down on its way out. A request
// posted from the core thread itself is handled at once, on the caller's stack; from
// any other thread it is queued.
class CoreThread : public RequestQueueThread {
public:
    CoreThread(std::shared_ptr<TransportBase> transport, const std::string& nameSuffix,
               std::shared_ptr<RequestRouter> router);
    ~CoreThread() override;

    // Wiring, before start. The event sender (the output thread) takes the answers of the
    // thread's own cases.
    void setEventSender(std::shared_ptr<EventSender> eventSender);
    // The connection handler takes the connect requests and the transport's registration reports.
    void setConnectionHandler(std::shared_ptr<ConnectionHandler> connectionHandler);
    void setCallHandler(std::shared_ptr<CallHandler> callHandler);
    void setChatHandler(std::shared_ptr<ChatHandler> chatHandler);
    // The main database, once it has opened (any thread, also while running): passed
    // on to the call and chat handlers, then kept. Ignored while stopping.
    void setDatabase(std::shared_ptr<Database> database);

    // A handler has work in progress or requests are waiting.
    bool isBusy() override;

    // The transport's client id as recorded at its set-up; empty before (any thread).
    std::string getClientId() const;

private:
    using Clock = std::chrono::steady_clock;
    struct CoreHandlers {
        std::shared_ptr<CallHandler> call;
        std::shared_ptr<ChatHandler> chat;
    };

    void prepareStart() override;
    bool handleOnCallerThread(const RequestPtr& request) override;
    bool isKeptAtStop(const RequestPtr& request) const override;
    void onLoopStart() override;
    void onLoopEnd() override;
    RequestPtr waitForRequest() override;
    void handleRequest(const RequestPtr& request) override;
    void afterTurn() override;
    void onWake() override;
    void releaseCollaborators() override;
    void notifyTaskExpired() override;
    bool handleBuiltInRequest(const RequestPtr& request);
    void unlessEndedByTheStop(const std::function<void()>& work);
    void answer(const EventPtr& event);
    void reconnect();
    void setupTransport();
    void setupBackgroundPolicyHandler();
    void registerDevice(const std::shared_ptr<RegisterDeviceReq>& request);
    bool mergeImportedChatDatabase(const MergeImportedChatDbReq& request);
    void iterate();
    // The sockets to sleep on until the next turn, after a turn at `now` that asked for the
    // transport's wait; empty while the transport must be driven at its own pace.
    std::vector<int> socketsToSleepOn(Clock::time_point now);
    // With the queue lock held through `lock`: sleeps on sleepSockets_, the next request or
    // the stop, at most a slow turn.
    void sleepOnSockets(std::unique_lock<std::mutex>& lock);
    // Logs when the loop begins or ends sleeping on the sockets.
    void noteSlowTurns();
    bool isLinphoneRunning() const;
    // Copies of the call and chat handlers, taken under the queue mutex.
    CoreHandlers coreHandlers() const;

    int32_t nextWaitMs_ = 1;
    // When not empty, the loop sleeps on these sockets instead of waiting nextWaitMs_.
    std::vector<int> sleepSockets_;
    // Whether the previous turn chose to sleep on the sockets.
    bool slowTurns_ = false;
    // The latest sign of work for the SIP stack: a request that starts quick turns, a handler
    // at work, the stack with something under way.
    Clock::time_point lastActivity_;
    // Turns still to come at the transport's pace after data on a socket, the current one
    // included.
    int quickTurnsLeft_ = 0;
    ReadableWait socketWait_;
    // The loop's thread while it runs; no thread's id otherwise.
    std::atomic<std::thread::id> loopThread_;
    // Written under the queue mutex; threads other than the loop's read them through
    // coreHandlers(), since a stop may release them at any time.
    std::shared_ptr<CallHandler> callHandler_;
    std::shared_ptr<ChatHandler> chatHandler_;
    std::shared_ptr<TransportBase> transport_;
    Clock::time_point lastIterate_;
    Clock::time_point lastPeriodic_;
    Clock::time_point lastAddOnTick_;
    std::shared_ptr<RequestRouter> router_;
    // Set by the engine's thread while the loop runs; guarded by the queue mutex.
    std::shared_ptr<Database> database_;
    std::shared_ptr<EventSender> eventSender_;
    std::shared_ptr<ConnectionHandler> connectionHandler_;
    // Made by the transport set-up (not for an extension core); only the loop uses them.
    std::shared_ptr<BackgroundPolicyHandler> backgroundPolicy_;
    bool backgroundMode_ = false;
    // Written by the loop under the queue mutex; other threads read it through getClientId.
    std::string clientId_;
};

using CoreThreadPtr = std::shared_ptr<CoreThread>;

} // namespace vantorel
