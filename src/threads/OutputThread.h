#pragma once

#include "communication-sdk/Event.h"
#include "threads/EventSender.h"
#include "threads/NativeThread.h"
#include "threads/ThreadOwner.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <string>

namespace vantorel {

// The one thread that hands responses and events back to the application, strictly in
// the order of posting: a response whose request carried a callback goes to that
// callback, anything else to the application queue, followed by a listener
// notification. Callbacks and notifications therefore never run concurrently.
class OutputThread : public EventSender {
public:
    // Starts the thread, named "Output" + suffix. engine: notified for every queued
    // event; not owned.
    OutputThread(ThreadOwner* engine, const std::string& suffix);
    // Stops the thread as stop does.
    ~OutputThread() override;
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    // Any thread. Dropped silently after stop.
    void sendEvent(const EventPtr& event) override;

    // Takes the oldest event of the application queue; empty when there is none. The
    // application calls it once per notification.
    EventPtr getEvent();

    // Ends delivery; events still waiting are not delivered. Called on the output thread
    // itself (inside a callback or a notification) it cannot wait for the thread: the thread
    // ends once that delivery returns, and this object may be released before it does.
    void stop();

private:
    // What the thread works on: shared with it, so that it outlives this object when the
    // thread was stopped, or the object released, from inside a delivery.
    struct Queues {
        explicit Queues(ThreadOwner* owner) : engine(owner) {}
        EventPtr waitForEvent();
        void deliver(const EventPtr& event);

        std::mutex deliveryMutex;
        std::condition_variable deliverySignal;
        std::queue<EventPtr> deliveryQueue;
        std::mutex applicationMutex;
        std::queue<EventPtr> applicationQueue;
        ThreadOwner* engine;
        bool stop = false;
    };

    static void run(const std::shared_ptr<Queues>& queues, const std::string& suffix);

    std::shared_ptr<Queues> queues_;
    std::unique_ptr<NativeThread> thread_;
    // Whether to join or let go of the thread is decided under this lock: a stop from the
    // thread itself lets it go only when no other stop is already joining it.
    std::mutex threadMutex_;
    bool joining_ = false;
};

using OutputThreadPtr = std::shared_ptr<OutputThread>;

} // namespace vantorel
