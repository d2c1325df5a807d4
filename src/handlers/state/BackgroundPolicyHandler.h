#pragma once

#include "communication-sdk/ActivateReason.h"
#include "communication-sdk/BackgroundPolicyVariant.h"
#include "misc/SteadyClock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantorel {

class LongRunningTaskProvider;

// Decides, while the application is in the background, when the SDK may go idle: in idle
// mode the SIP stack is stopped, the core thread stops driving it and waits for the next
// request, and the handler's long-running task is given back to the platform. Any request,
// activation or return to the foreground ends idle mode and starts the SIP stack again.
//
// The core thread is the only caller, except for the platform's expiry of a long-running
// task, which may come from any thread.
class BackgroundPolicyHandler {
public:
    // taskProvider: the platform's background-task service; may be empty, as on the desktop.
    // clock and activationWindow: how recent an activation keeps the SDK awake.
    explicit BackgroundPolicyHandler(std::shared_ptr<LongRunningTaskProvider> taskProvider,
                                     SteadyClockSource clock = steadyNow,
                                     std::chrono::seconds activationWindow = std::chrono::seconds(20));
    ~BackgroundPolicyHandler();
    BackgroundPolicyHandler(const BackgroundPolicyHandler&) = delete;
    BackgroundPolicyHandler& operator=(const BackgroundPolicyHandler&) = delete;

    // What the core thread wires in; a callback that is not set is skipped.
    void setStartLinphone(std::function<void()> callback);
    void setStopLinphone(std::function<void()> callback);
    void setOnEnterBackground(std::function<void()> callback);
    void setOnEnterForeground(std::function<void()> callback);
    // Whether the SDK has work in progress; without it the SDK counts as always busy.
    void setIsBusyCallback(std::function<bool()> callback);
    void setVariantCallback(std::function<BackgroundPolicyVariant()> callback);

    // Each once per switch; entering the background checks at once whether to go idle.
    void enterBackground();
    void enterForeground();
    // The application woke the SDK: it stays awake for the activation window.
    void activate(ActivateReason reason);
    void exitIdleMode();
    // The core thread's question at each tick; checks again at most once a second unless a
    // check was requested or a task expired.
    bool isIdleMode();
    // Makes the next isIdleMode check at once.
    void requestIdleCheck();
    // The platform ended the named task; while the SDK is not idle this forces idle mode at
    // the next check, even when it is busy.
    void longRunningTaskExpired(const std::string& name);

private:
    struct LongRunningTask {
        int32_t id = 0;
        std::chrono::steady_clock::time_point started;
    };

    void enterIdleMode();
    void doIdleCheck();
    void startLongRunningTask(const std::string& name);
    void stopLongRunningTask(const std::string& name);
    bool isBusy();
    bool wasRecentlyActivated();

    std::function<void()> startLinphone_;
    std::function<void()> stopLinphone_;
    std::function<void()> onEnterBackground_;
    std::function<void()> onEnterForeground_;
    std::function<bool()> isBusyCallback_;
    std::function<BackgroundPolicyVariant()> variantCallback_;
    bool inBackground_ = false;
    // Read by the expiry, which may come from the platform's thread.
    std::atomic<bool> idle_ = false;
    // Written by the expiry, under the mutex.
    std::atomic<bool> taskExpired_ = false;
    bool checkRequested_ = false;
    // None until the first activation: an SDK that was never activated was not activated
    // recently.
    std::optional<std::chrono::steady_clock::time_point> lastActivation_;
    std::chrono::steady_clock::time_point lastIdleCheck_;
    // Kept for the record; the policy does not depend on it.
    ActivateReason activateReason_ = ActivateReason::Legacy;
    std::map<std::string, LongRunningTask> tasks_;
    // Guards the task table and the expired flag.
    std::mutex mutex_;
    std::shared_ptr<LongRunningTaskProvider> taskProvider_;
    SteadyClockSource clock_;
    std::chrono::seconds activationWindow_;
};

} // namespace vantorel
