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
    ~OutputThread() override;
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    // Any thread. Dropped silently after stop.
    void sendEvent(const EventPtr& event) override;

    // Takes the oldest event of the application queue; empty when there is none. The
    // application calls it once per notification.
    EventPtr getEvent();

    // Ends delivery; events still waiting are not delivered.
    void stop();

private:
    void run(const std::string& suffix);
    EventPtr waitForEvent();
    void deliver(const EventPtr& event);

    std::unique_ptr<NativeThread> thread_;
    std::mutex deliveryMutex_;
    std::condition_variable deliverySignal_;
    std::queue<EventPtr> deliveryQueue_;
    std::mutex applicationMutex_;
    std::queue<EventPtr> applicationQueue_;
    ThreadOwner* engine_;
    bool stop_ = false;
};

using OutputThreadPtr = std::shared_ptr<OutputThread>;

} // namespace vantorel
