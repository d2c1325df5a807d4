/*
 * Carries the window through a suspend and the resume after it, driven by logind's sleep signal.
 * The notice before a suspend emits willSuspend and starts a poll, which ends with the SDK's
 * deep-sleep report or at the deadline and then gives up the delay inhibitor. The resume resets
 * the state and takes a new inhibitor for the next suspend.
 */
#include "tavimo/platform/PlatformWindow.h"

#include "tavimo/log/DesktopLog.h"
#include "tavimo/platform/LogindWatcher.h"

#include <QDBusConnection>

namespace {

constexpr std::chrono::milliseconds kSleepPollInterval{20};

} // namespace

PlatformWindow::PlatformWindow(QWindow* parent)
    : QuickWindow(parent), logind_(new LogindWatcher(QDBusConnection::systemBus(), this)) {
    connect(logind_, &LogindWatcher::prepareForSleep, this, &PlatformWindow::onPrepareForSleep);
    connect(logind_, &LogindWatcher::lockChanged, this, &QuickWindow::lockScreenChanged);
    sleepPoll_.setInterval(kSleepPollInterval);
    // The report comes as a flag set on another thread, so a timer on this thread looks for it.
    connect(&sleepPoll_, &QTimer::timeout, this, &PlatformWindow::checkSleepWait);
    logind_->takeSleepDelay();
}

void PlatformWindow::onEnteredDeepSleep() {
    deepSleepReported_ = true;
}

void PlatformWindow::platformSetScreenshotsBlocked(bool blocked) {
    qCDebug(lcPlatWindow) << "Protecting window from capture" << blocked << "has no effect on this platform";
}

void PlatformWindow::onPrepareForSleep(bool start) {
    qCDebug(lcPlatSleep).nospace() << "PrepareForSleep(" << start << ")";
    if (start) {
        ensureSleeping();
    } else {
        doWakeup();
    }
}

void PlatformWindow::ensureSleeping() {
    qCDebug(lcPlatSleep) << "EnsureSleeping";
    if (asleep_) {
        qCDebug(lcPlatSleep) << "Already Sleeping";
        return;
    }
    // Set before the signal goes out: a repeated sleep notice then neither emits willSuspend again
    // nor extends the deadline.
    asleep_ = true;
    emit willSuspend();
    qCDebug(lcPlatSleep) << "Starting wait";
    sleepDeadline_.setRemainingTime(kDeepSleepBound);
    sleepPoll_.start();
    // A report that is there already releases the delay now, without waiting for the first tick.
    checkSleepWait();
}

void PlatformWindow::checkSleepWait() {
    if (deepSleepReported_) {
        qCDebug(lcPlatSleep) << "ComSDK signals stopped";
    } else if (sleepDeadline_.hasExpired()) {
        qCWarning(lcPlatSleep) << "No deep sleep within" << kDeepSleepBound.count()
                               << "ms, suspending anyway";
    } else {
        return;
    }
    sleepPoll_.stop();
    qCDebug(lcPlatSleep) << "Ready to suspend";
    logind_->releaseSleepDelay();
}

void PlatformWindow::doWakeup() {
    qCDebug(lcPlatSleep) << "Wakeup";
    sleepPoll_.stop();
    asleep_ = false;
    // An old report left standing would end the next suspend's wait at once.
    deepSleepReported_ = false;
    emit wakeup();
    logind_->takeSleepDelay();
}
