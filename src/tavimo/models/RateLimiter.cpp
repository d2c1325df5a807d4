#include "tavimo/models/RateLimiter.h"

RateLimiter::RateLimiter(std::int64_t intervalNanoseconds, QObject* parent)
    : RateLimiter(intervalNanoseconds, &Clock::now, parent) {}

RateLimiter::RateLimiter(std::int64_t intervalNanoseconds, ClockReading now, QObject* parent)
    : QObject(parent), now_(now), interval_(intervalNanoseconds) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RateLimiter::DoEmitTrigger, Qt::DirectConnection);
}

void RateLimiter::Trigger() {
    const Clock::time_point now = now_();
    if (now > next_) {
        next_ = now_() + interval_;
        emit Triggered();
        return;
    }
    // A request while the interval runs owes one signal at its end; a running timer is
    // neither restarted nor lengthened.
    if (!timer_.isActive()) {
        timer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(next_ - now));
    }
}

void RateLimiter::Flush() {
    if (timer_.isActive()) {
        timer_.stop();
        DoEmitTrigger();
    }
}

void RateLimiter::DoEmitTrigger() {
    next_ = now_() + interval_;
    emit Triggered();
}
