// The notification batcher between the threads that push new messages and its own worker, the
// class that the ThreadSanitizer tree runs too: every message pushed reaches one batch, a
// batch waits for the quiet interval, and what is pending when it stops is dropped.

#include "tavimo/services/NotificationBatcher.h"

#include "support/TestRegistry.h"

#include <QtTest>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The batches flushed so far, as their sizes; flushed on the batcher's worker.
class Batches {
public:
    NotificationBatcher::Flush flush() {
        return [this](const NotificationBatcher::Messages& batch) {
            const std::lock_guard lock(mutex_);
            sizes_.push_back(batch.size());
        };
    }
    std::vector<std::size_t> sizes() const {
        const std::lock_guard lock(mutex_);
        return sizes_;
    }
    std::size_t total() const {
        std::size_t sum = 0;
        for (const std::size_t size : sizes()) {
            sum += size;
        }
        return sum;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::size_t> sizes_;
};

} // namespace

class NotificationBatcherTest : public QObject {
    Q_OBJECT
private slots:
    void messagesPushedFromSeveralThreadsAllReachABatch() {
        constexpr int kThreads = 4;
        constexpr int kPerThread = 50;
        Batches batches;
        NotificationBatcher batcher(100ms, batches.flush());
        std::vector<std::thread> pushers;
        for (int thread = 0; thread < kThreads; ++thread) {
            pushers.emplace_back([&batcher] {
                for (int message = 0; message < kPerThread; ++message) {
                    batcher.push(nullptr);
                }
            });
        }
        for (std::thread& pusher : pushers) {
            pusher.join();
        }
        QTRY_COMPARE_WITH_TIMEOUT(batches.total(), std::size_t{kThreads * kPerThread}, 10'000);
        batcher.stop();
        QCOMPARE(batches.total(), std::size_t{kThreads * kPerThread});
    }

    void aBatchWaitsForTheQuietInterval() {
        Batches batches;
        NotificationBatcher batcher(1h, batches.flush());
        batcher.push(nullptr);
        batcher.push(nullptr);
        QTest::qWait(200);
        QVERIFY(batches.sizes().empty());
    }

    // Stopped from another thread while messages come: it ends, and later pushes go nowhere.
    void whatIsPendingWhenItStopsIsDropped() {
        Batches batches;
        NotificationBatcher batcher(1h, batches.flush());
        std::thread pusher([&batcher] {
            for (int message = 0; message < 100; ++message) {
                batcher.push(nullptr);
            }
        });
        batcher.stop();
        pusher.join();
        batcher.push(nullptr);
        QVERIFY(batches.sizes().empty());
    }
};

TAVIMO_TEST_CLASS(NotificationBatcherTest);
#include "NotificationBatcherTest.moc"
