#include "support/TestRegistry.h"
#include "tavimo/models/RateLimiter.h"

#include <QSignalSpy>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The limiter's clock in these tests: the time stands still until a test moves it.
RateLimiter::Clock::time_point fakeNow;

RateLimiter::Clock::time_point readFakeClock() {
    return fakeNow;
}

constexpr std::int64_t kOneSecond = 1'000'000'000;

} // namespace

class RateLimiterTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fakeNow = RateLimiter::Clock::time_point(100h); }

    void requestsWithinTheIntervalAreCoalescedIntoOneSignalAtItsEnd() {
        RateLimiter limiter(kOneSecond, &readFakeClock);
        QSignalSpy triggered(&limiter, &RateLimiter::Triggered);
        const auto start = fakeNow;

        limiter.Trigger();
        QCOMPARE(triggered.count(), 1); // at once, inside the call
        fakeNow = start + 100ms;
        limiter.Trigger();
        fakeNow = start + 900ms;
        limiter.Trigger();
        QCOMPARE(triggered.count(), 1);

        // The delayed signal comes once the timer, started at 100 ms for 900 ms, runs out.
        fakeNow = start + 1000ms;
        QVERIFY(triggered.wait(10000));
        QCOMPARE(triggered.count(), 2);
    }

    void theIntervalIsCountedFromTheDelayedSignal() {
        RateLimiter limiter(kOneSecond, &readFakeClock);
        QSignalSpy triggered(&limiter, &RateLimiter::Triggered);
        const auto start = fakeNow;
        limiter.Trigger();
        fakeNow = start + 999ms;
        limiter.Trigger();
        fakeNow = start + 1000ms;
        QVERIFY(triggered.wait(10000));
        QCOMPARE(triggered.count(), 2);

        // 1200 ms lies past the first interval but within the one that the delayed signal
        // began: the request waits.
        fakeNow = start + 1200ms;
        limiter.Trigger();
        QCOMPARE(triggered.count(), 2);
        fakeNow = start + 2000ms;
        QVERIFY(triggered.wait(10000));
        QCOMPARE(triggered.count(), 3);
    }

    void aRequestAfterAQuietIntervalIsSignalledAtOnce() {
        RateLimiter limiter(kOneSecond, &readFakeClock);
        QSignalSpy triggered(&limiter, &RateLimiter::Triggered);
        limiter.Trigger();
        fakeNow += 1500ms;
        limiter.Trigger();
        QCOMPARE(triggered.count(), 2);
        // Exactly at the end of the interval a request is not yet allowed.
        fakeNow += 1000ms;
        limiter.Trigger();
        QCOMPARE(triggered.count(), 2);
    }

    void aPendingSignalIsDroppedWithTheLimiter() {
        QSignalSpy triggered(this, &QObject::objectNameChanged);
        {
            RateLimiter limiter(kOneSecond, &readFakeClock);
            connect(&limiter, &RateLimiter::Triggered, this, [this] { setObjectName(objectName() + "x"); });
            limiter.Trigger();
            limiter.Trigger();
        }
        QCOMPARE(objectName(), QStringLiteral("x"));
    }

    // A flush gives the owed signal at once and only once, and starts the next interval; with
    // nothing owed it gives none.
    void aFlushGivesTheOwedSignalNow() {
        RateLimiter limiter(kOneSecond, &readFakeClock);
        QSignalSpy triggered(&limiter, &RateLimiter::Triggered);
        limiter.Flush();
        QCOMPARE(triggered.count(), 0);
        const auto start = fakeNow;
        limiter.Trigger();
        fakeNow = start + 100ms;
        limiter.Trigger();
        limiter.Flush();
        QCOMPARE(triggered.count(), 2);
        limiter.Flush();
        QCOMPARE(triggered.count(), 2);
        // Past the first interval, within the one the flush began.
        fakeNow = start + 1050ms;
        limiter.Trigger();
        QCOMPARE(triggered.count(), 2);
        fakeNow = start + 1100ms;
        QVERIFY(triggered.wait(10000));
        QCOMPARE(triggered.count(), 3);
    }

    void theRealClockGrantsTheFirstRequestAtOnce() {
        RateLimiter limiter(5 * kOneSecond);
        QSignalSpy triggered(&limiter, &RateLimiter::Triggered);
        limiter.Trigger();
        limiter.Trigger();
        QCOMPARE(triggered.count(), 1);
    }
};

TAVIMO_TEST_CLASS(RateLimiterTest);

#include "RateLimiterTest.moc"
