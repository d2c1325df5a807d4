// The worker pool of the image providers and the room export, which the ThreadSanitizer tree
// runs too: never more threads than its bound, every task given runs (also those that tasks
// give, and those given while it ends), and what a task wrote is seen by the thread that waited
// for it. Plain variables are written on purpose: under ThreadSanitizer a hand-over it cannot
// see is reported.

#include "tavimo/bridge/WorkerPool.h"

#include "support/TestRegistry.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 60s;

// Tasks that stay running until released, counting how many run at once.
class Gate {
public:
    std::function<void()> task() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++running_;
            most_ = std::max(most_, running_);
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            --running_;
            ++done_;
            changed_.notify_all();
        };
    }
    // False when fewer than `count` tasks ran at once within the limit.
    bool awaitRunning(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kLimit, [this, count] { return running_ >= count; });
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    int most() {
        const std::lock_guard lock(mutex_);
        return most_;
    }
    int done() {
        const std::lock_guard lock(mutex_);
        return done_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int most_ = 0;
    int done_ = 0;
    bool open_ = false;
};

// Counts the pool threads that ended: each task's thread leaves one of these behind.
std::atomic<int> endedThreads = 0;
struct ThreadEnd {
    bool used = false;
    ~ThreadEnd() {
        if (used) {
            ++endedThreads;
        }
    }
};
thread_local ThreadEnd threadEnd;

} // namespace

class WorkerPoolTest : public QObject {
    Q_OBJECT
private slots:
    void neverMoreThreadsThanItsBoundAndEveryTaskRuns() {
        constexpr int kBound = 3;
        constexpr int kTasks = 12;
        Gate gate;
        {
            WorkerPool pool(kBound);
            for (int task = 0; task < kTasks; ++task) {
                pool.start(gate.task());
            }
            QVERIFY2(gate.awaitRunning(kBound), "tasks up to the bound running at once");
            // The others wait for a thread; the pool's end runs them all.
            gate.open();
        }
        QCOMPARE(gate.done(), kTasks);
        QCOMPARE(gate.most(), kBound);
    }

    // A bound of 0 still runs its tasks, one at a time.
    void aBoundOfZeroIsOne() {
        WorkerPool pool(0);
        QCOMPARE(pool.maxThreadCount(), 1U);
        Gate gate;
        pool.start(gate.task());
        pool.start(gate.task());
        QVERIFY(gate.awaitRunning(1));
        gate.open();
        pool.waitForDone();
        QCOMPARE(gate.most(), 1);
        QCOMPARE(gate.done(), 2);
    }

    // Results in plain variables, read once waitForDone returned; tasks that give tasks.
    void whatTasksWroteIsSeenAfterWaitForDone() {
        constexpr int kTasks = 64;
        WorkerPool pool(4);
        std::vector<int> squares(kTasks, -1);
        std::vector<int> followUps(kTasks, -1);
        for (int task = 0; task < kTasks; ++task) {
            pool.start([&pool, &squares, &followUps, task] {
                squares[task] = task * task;
                pool.start([&followUps, task] { followUps[task] = task; });
            });
        }
        pool.waitForDone();
        for (int task = 0; task < kTasks; ++task) {
            QCOMPARE(squares[task], task * task);
            QCOMPARE(followUps[task], task);
        }
    }

    // The threads end (their thread-local objects go, as Qt's font caches must while the
    // application still stands), and tasks given later start new ones.
    void waitForDoneEndsTheThreadsAndThePoolGoesOn() {
        WorkerPool pool(2);
        endedThreads = 0;
        std::set<std::thread::id> firstThreads;
        std::mutex mutex;
        const auto noteThread = [&] {
            threadEnd.used = true;
            const std::lock_guard lock(mutex);
            firstThreads.insert(std::this_thread::get_id());
        };
        pool.start(noteThread);
        pool.start(noteThread);
        pool.waitForDone();
        QCOMPARE(endedThreads.load(), int(firstThreads.size()));
        QVERIFY(!firstThreads.empty());

        std::promise<int> later;
        pool.start([&later] { later.set_value(7); });
        std::future<int> result = later.get_future();
        QCOMPARE(result.wait_for(kLimit), std::future_status::ready);
        QCOMPARE(result.get(), 7);
    }

    // Tasks given from another thread while waitForDone ends the threads: none is lost.
    void tasksGivenWhileThePoolEndsItsThreadsRun() {
        constexpr int kTasks = 2000;
        WorkerPool pool(2);
        std::atomic<int> ran = 0;
        std::thread giver([&pool, &ran] {
            for (int task = 0; task < kTasks; ++task) {
                pool.start([&ran] { ++ran; });
            }
        });
        for (int round = 0; round < 20; ++round) {
            pool.waitForDone();
        }
        giver.join();
        pool.waitForDone();
        QCOMPARE(ran.load(), kTasks);
    }
};

TAVIMO_TEST_CLASS(WorkerPoolTest);
#include "WorkerPoolTest.moc"
