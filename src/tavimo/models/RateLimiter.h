#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>

// Turns a stream of requests into at most one Triggered per interval: the first request
// after a quiet interval is signalled at once (inside Trigger), and requests that come while
// the interval runs are coalesced into one more signal at its end. GUI thread only.
class RateLimiter : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    using ClockReading = Clock::time_point (*)();

    explicit RateLimiter(std::int64_t intervalNanoseconds, QObject* parent = nullptr);
    // With another reading of the steady clock (tests drive the time through it).
    RateLimiter(std::int64_t intervalNanoseconds, ClockReading now, QObject* parent = nullptr);

    void Trigger();
    // Gives now the signal that a request within the running interval is owed, as before the
    // receiver can no longer act on it; nothing when none is owed.
    void Flush();

signals:
    void Triggered();

private slots:
    void DoEmitTrigger();

private:
    ClockReading now_;
    std::chrono::nanoseconds interval_;
    // Earliest time at which a request may be signalled at once.
    Clock::time_point next_{};
    QTimer timer_;
};
