#pragma once

#include "tavimo/platform/QuickWindow.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <chrono>

class LogindWatcher;

// The main window on a freedesktop desktop. Suspend and resume come from logind: the window
// holds a delay inhibitor while awake; before a suspend it asks for the SDK's sleep
// (willSuspend) and releases the inhibitor once the SDK reports deep sleep, or once the bound
// has passed, so that the machine always sleeps in time. The GUI thread never blocks on the
// SDK meanwhile: the database-open hand-over, which waits on the GUI thread, can still run.
// Session locks come from logind's session object. Screen captures cannot be refused here.
class PlatformWindow : public QuickWindow {
    Q_OBJECT
    QML_NAMED_ELEMENT(QuickWindow)
public:
    // Below logind's default limit of 5 s, after which it suspends anyway.
    static constexpr std::chrono::milliseconds kDeepSleepBound{4000};

    explicit PlatformWindow(QWindow* parent = nullptr);

public slots:
    // Any thread: only sets the flag the suspend waits for.
    void onEnteredDeepSleep() override;

protected:
    void platformSetScreenshotsBlocked(bool blocked) override;

private:
    void onPrepareForSleep(bool start);
    void ensureSleeping();
    void doWakeup();
    void checkSleepWait();

    LogindWatcher* logind_;
    bool asleep_ = false;
    // Set by the SDK's report, cleared when the SDK is woken: a report that came before the
    // wait began, or while the SDK was already asleep, counts.
    std::atomic<bool> deepSleepReported_ = false;
    QTimer sleepPoll_;
    QDeadlineTimer sleepDeadline_;
};
