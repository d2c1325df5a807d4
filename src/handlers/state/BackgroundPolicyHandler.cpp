/*
 * Decides when the SDK goes idle in the background, and starts and stops Linphone through
 * callbacks to match. Entering the background runs a first check; after that the decision advances
 * when isIdleMode is polled. A busy SDK or a recent activation keeps it active, but an expired
 * long running task overrides both. Coming to the foreground or an activation ends idle mode. The
 * handler's own long running task is opened and closed along with these changes.
 */
#include "handlers/state/BackgroundPolicyHandler.h"

#include "communication-sdk/LongRunningTaskProvider.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

namespace {

// The handler's own task: open while the handler exists and is not idle.
constexpr const char* ownTask = "BackgroundPolicyHandler";
// With this variant the SDK counts as never busy.
constexpr BackgroundPolicyVariant neverBusy{2};
// The check runs once more than this has passed: a poll exactly 1000 ms after the last check does
// not trigger one, a poll at 1001 ms does.
constexpr auto idleCheckInterval = std::chrono::milliseconds(1000);

} // namespace

BackgroundPolicyHandler::BackgroundPolicyHandler(std::shared_ptr<LongRunningTaskProvider> taskProvider,
                                                 SteadyClockSource clock,
                                                 std::chrono::seconds activationWindow)
    : taskProvider_(std::move(taskProvider)), clock_(std::move(clock)), activationWindow_(activationWindow) {
    // The handler starts out active, so its task is opened here. This needs the provider and the
    // clock, which the initialiser list has set by now.
    startLongRunningTask(ownTask);
}

BackgroundPolicyHandler::~BackgroundPolicyHandler() {
    VLOG(1, "~BackgroundPolicyHandler 1");
    stopLongRunningTask(ownTask);
    VLOG(1, "~BackgroundPolicyHandler 2");
}

void BackgroundPolicyHandler::setStartLinphone(std::function<void()> callback) {
    startLinphone_ = std::move(callback);
}

void BackgroundPolicyHandler::setStopLinphone(std::function<void()> callback) {
    stopLinphone_ = std::move(callback);
}

void BackgroundPolicyHandler::setOnEnterBackground(std::function<void()> callback) {
    onEnterBackground_ = std::move(callback);
}

void BackgroundPolicyHandler::setOnEnterForeground(std::function<void()> callback) {
    onEnterForeground_ = std::move(callback);
}

void BackgroundPolicyHandler::setIsBusyCallback(std::function<bool()> callback) {
    isBusyCallback_ = std::move(callback);
}

void BackgroundPolicyHandler::setVariantCallback(std::function<BackgroundPolicyVariant()> callback) {
    variantCallback_ = std::move(callback);
}

void BackgroundPolicyHandler::enterBackground() {
    if (inBackground_) {
        return;
    }
    VLOG(1, "BackgroundPolicyHandler::enterBackground");
    inBackground_ = true;
    // The callback runs before the check, so an activation made in it already counts. If nothing
    // keeps the SDK active, idle mode is entered before this method returns.
    if (onEnterBackground_) {
        onEnterBackground_();
    }
    doIdleCheck();
}

void BackgroundPolicyHandler::enterForeground() {
    if (!inBackground_) {
        return;
    }
    VLOG(1, "BackgroundPolicyHandler::enterForeground");
    inBackground_ = false;
    // Idle mode ends before the callback is called, so Linphone has been told to start by the time
    // the callback runs.
    exitIdleMode();
    if (onEnterForeground_) {
        onEnterForeground_();
    }
}

void BackgroundPolicyHandler::activate(ActivateReason reason) {
    VLOG(1, "BackgroundPolicyHandler::activate");
    // The time is noted even when the SDK is not idle. In the background it keeps the next checks
    // from going idle until the window has passed.
    lastActivation_ = clock_();
    activateReason_ = reason;
    exitIdleMode();
}

void BackgroundPolicyHandler::doIdleCheck() {
    // Noted before the early return, so that polls in the foreground or in idle mode are also held
    // to the interval.
    lastIdleCheck_ = clock_();
    checkRequested_ = false;
    if (!inBackground_ || idle_) {
        return;
    }
    VLOG(1, "BackgroundPolicyHandler::doIdleCheck");
    bool stayActive = false;
    if (isBusy()) {
        VLOG(1, "We are in background and busy");
        stayActive = true;
    } else if (wasRecentlyActivated()) {
        VLOG(1, "We were recently activated, so stay active even if currently idle");
        stayActive = true;
    }
    // Read after the busy callback, so an expiry during that call still counts. Busy and expired
    // together give stayActive true and forced true, and the SDK goes idle all the same.
    const bool forced = taskExpired_;
    if (forced) {
        VLOG(1, "A long running task expired - we need to shut down.");
    }
    if (stayActive && !forced) {
        return;
    }
    if (stayActive) {
        VLOG(1, "We are forced to shut down");
    } else {
        VLOG(1, "We are in background and idle");
    }
    enterIdleMode();
}

bool BackgroundPolicyHandler::isBusy() {
    if (variantCallback_ && variantCallback_() == neverBusy) {
        return false;
    }
    // Without a busy callback the SDK counts as busy, so unless the variant says never busy, only
    // an expired task can make it idle.
    return isBusyCallback_ ? isBusyCallback_() : true;
}

// False before the first activation. The elapsed time is cut to whole seconds: with a window of 10
// seconds, 9.9 seconds count as 9 and are recent, 10.0 are not.
bool BackgroundPolicyHandler::wasRecentlyActivated() {
    return lastActivation_ &&
           std::chrono::duration_cast<std::chrono::seconds>(clock_() - *lastActivation_) < activationWindow_;
}

// This question can change the state: a due check may stop Linphone before the answer is returned.
// An expired task makes the check due at once, whatever the interval.
bool BackgroundPolicyHandler::isIdleMode() {
    if (checkRequested_ || taskExpired_ || clock_() - lastIdleCheck_ > idleCheckInterval) {
        doIdleCheck();
    }
    return idle_;
}

void BackgroundPolicyHandler::requestIdleCheck() {
    // Only a flag is set, so no callback runs in the caller; the next isIdleMode does the check.
    checkRequested_ = true;
}

void BackgroundPolicyHandler::enterIdleMode() {
    VLOG(1, "BackgroundPolicyHandler::enterIdleMode");
    // Set before the callback, so that a call to isIdleMode from within it does not stop Linphone
    // a second time. The own task is closed last and thus covers the stopping, unless it has
    // already expired.
    idle_ = true;
    if (stopLinphone_) {
        VLOG(1, "BackgroundPolicyHandler will now stop Linphone");
        stopLinphone_();
    }
    stopLongRunningTask(ownTask);
}

void BackgroundPolicyHandler::exitIdleMode() {
    if (!idle_) {
        return;
    }
    VLOG(1, "BackgroundPolicyHandler::exitIdleMode");
    {
        std::lock_guard lock(mutex_);
        idle_ = false;
        // Has to be cleared before the task is started below, because startLongRunningTask refuses
        // while it is set. The lock ends first, as that method takes it again.
        taskExpired_ = false;
    }
    startLongRunningTask(ownTask);
    if (startLinphone_) {
        VLOG(1, "BackgroundPolicyHandler will now start Linphone");
        startLinphone_();
    }
}

void BackgroundPolicyHandler::startLongRunningTask(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A name is open at most once. After an expiry no task is opened until idle mode has been
    // entered and left again.
    if (taskExpired_ || tasks_.contains(name)) {
        return;
    }
    VLOG(1, "Start long running task %s", name.c_str());
    int32_t id = 0;
    if (taskProvider_) {
        // The provider must not call the expiry once the task is stopped; the destructor
        // stops the handler's task.
        id = taskProvider_->startTask(name, [this, name] {
            // The id is read before longRunningTaskExpired erases the entry, as the provider still
            // needs it to end the task.
            int32_t expiredId = 0;
            {
                std::lock_guard expiryLock(mutex_);
                const auto found = tasks_.find(name);
                if (found != tasks_.end()) {
                    expiredId = found->second.id;
                }
            }
            longRunningTaskExpired(name);
            taskProvider_->stopTask(name, expiredId);
        });
    }
    tasks_[name] = LongRunningTask{id, clock_()};
}

void BackgroundPolicyHandler::stopLongRunningTask(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto found = tasks_.find(name);
    // A name that is not open is ignored, so the destructor can stop the own task even after idle
    // mode or an expiry has removed it.
    if (found == tasks_.end()) {
        return;
    }
    VLOG(1, "Stop long running task %s", name.c_str());
    if (taskProvider_) {
        taskProvider_->stopTask(name, found->second.id);
    }
    tasks_.erase(found);
}

void BackgroundPolicyHandler::longRunningTaskExpired(const std::string& name) {
    VLOG(1, "BackgroundPolicyHandler::longRunningTaskExpired [%s]", name.c_str());
    std::lock_guard lock(mutex_);
    tasks_.erase(name);
    // The expiry of any task counts, not just the handler's own. Linphone is not stopped here but
    // in the next check; when already idle there is nothing left to shut down, and the flag would
    // only block new tasks.
    if (!idle_) {
        taskExpired_ = true;
    }
}

} // namespace vantorel
