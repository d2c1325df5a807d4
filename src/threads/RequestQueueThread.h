#pragma once

#include "communication-sdk/Request.h"
#include "threads/NativeThread.h"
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

namespace vantorel {

class ServiceLocator;

// What the core thread and the SDK thread do alike: a queue of posted requests, a loop
// that takes one request a turn, reports the thread's sleep state, hands the request
// on and then runs the thread's own work, and the start and stop steps around it. The
// derived thread supplies the waiting, the handling and its collaborators.
class RequestQueueThread : public RequestSender {
public:
    // name: the class's own name ("CoreThread", "SdkThread"); threadName: the name that
    // the running thread gets; sleepSlot: the thread's number at the sleep tracker.
    RequestQueueThread(std::string name, std::string threadName, int32_t sleepSlot);
    ~RequestQueueThread() override;

    // Where the thread finds its sleep tracker and other shared components. Before start.
    void setServiceLocator(std::shared_ptr<ServiceLocator> serviceLocator);

    // Reports Busy, starts the long-running task, prepares the derived thread and
    // starts the loop. Throws std::logic_error when the engine has not been set.
    void start() override;
    // Ends the loop and releases the collaborators. Of the requests still queued, only
    // those the derived thread keeps at a stop are handled, on the thread, before its
    // loop's last step; the others never are. Does nothing before start and when repeated;
    // a stop that runs while another is under way returns when that one has finished.
    void stop();

    // Posts a request. Dropped before start and after stop.
    void sendRequest(const RequestPtr& request) override;

    // Whether the thread has work: reported to the sleep tracker after every wait.
    virtual bool isBusy() = 0;

    // How many turns the loop has made so far (any thread).
    uint64_t turns() const { return turns_; }

protected:
    // Logs "~<name> 1", deletes the (joined) native thread and logs "~<name> 2". The
    // derived destructor calls it first, before its own members go.
    void deleteThread();

    // The mutex that guards the queue and the stop flag; a derived thread may guard
    // its own fields with it too.
    std::mutex& queueMutex() const { return queueMutex_; }
    // With the queue mutex held through `lock`: waits until a request is queued, the loop
    // is woken or the thread stops, at most `timeout` (the first form) or without a time-out.
    void awaitRequest(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);
    void awaitRequest(std::unique_lock<std::mutex>& lock);
    // Ends the loop's current wait, or its next one, without a request: something the loop
    // waits for besides requests has come (any thread, without the queue mutex).
    void wakeLoop();
    // With the queue mutex held: the oldest request, or none when the queue is empty
    // or the thread is stopping.
    RequestPtr takeRequest();
    // With the queue mutex held.
    bool hasQueuedRequests() const { return !queue_.empty(); }
    bool isStopping() const { return stop_; }

    // Starts the long-running task with this thread's expiry callback.
    void startOwnLongRunningTask();
    void reportSleepState(SleepState state) const;
    const std::shared_ptr<ServiceLocator>& serviceLocator() const { return serviceLocator_; }

private:
    // Called by start after the engine check and before the loop starts.
    virtual void prepareStart() {}
    // Called by sendRequest for a request that is not queued; true when the derived
    // thread handled the request on the caller's stack.
    virtual bool handleOnCallerThread(const RequestPtr& /*request*/) { return false; }
    // Whether a request still queued when the thread stops is handled nevertheless
    // (what the user has asked for and would be lost otherwise).
    virtual bool isKeptAtStop(const RequestPtr& /*request*/) const { return false; }
    // The loop's first and last steps on the thread, after it has been named and
    // before it reports that it stopped running.
    virtual void onLoopStart() {}
    virtual void onLoopEnd() {}
    // A request, or none after a time-out or on stop.
    virtual RequestPtr waitForRequest() = 0;
    virtual void handleRequest(const RequestPtr& request) = 0;
    // The thread's own work after every turn of the loop.
    virtual void afterTurn() = 0;
    // Called without the queue mutex whenever the loop's wait is to end (a request queued,
    // a wake, the stop), for a derived thread that also waits in other ways than
    // awaitRequest.
    virtual void onWake() {}
    // Called by stop after the loop has ended.
    virtual void releaseCollaborators() = 0;
    // Tells the engine that the platform ended this thread's long-running task.
    virtual void notifyTaskExpired() = 0;

    void run();
    void handleKeptRequests();
    void onTaskExpired();
    // With the queue mutex held: whether a wait in awaitRequest ends.
    bool isWaitOver() const;

    std::string threadName_;
    int32_t sleepSlot_;
    std::function<void()> taskExpiry_;
    std::unique_ptr<NativeThread> thread_;
    std::mutex stopMutex_;
    mutable std::mutex queueMutex_;
    std::condition_variable queueSignal_;
    std::queue<RequestPtr> queue_;
    std::atomic<bool> started_ = false;
    std::atomic<bool> stop_ = false;
    // Set by wakeLoop, cleared when a wait ends; guarded by the queue mutex.
    bool woken_ = false;
    std::atomic<uint64_t> turns_ = 0;
    std::shared_ptr<ServiceLocator> serviceLocator_;
};

} // namespace vantorel
