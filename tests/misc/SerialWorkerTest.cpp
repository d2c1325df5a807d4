// The serial worker: jobs run off the poster's thread in their order, finish waits for all of
// them, drop gives up those not started, and a poster waits while the queue is full.

#include "misc/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::test {
namespace {

// A job that runs until released; released by the test or by the end of a guard it hands out.
class HeldJob {
public:
    std::function<void()> job() {
        return [this] {
            started_.set_value();
            release_.get_future().wait();
            done_ = true;
        };
    }
    void waitUntilStarted() { started_.get_future().wait(); }
    void release() { release_.set_value(); }
    // Releases the job when the last copy of the guard goes.
    std::shared_ptr<void> releaseOnDrop() {
        return std::shared_ptr<void>(nullptr, [this](void*) { release(); });
    }
    bool done() const { return done_; }

private:
    std::promise<void> started_;
    std::promise<void> release_;
    std::atomic<bool> done_{false};
};

TEST(SerialWorkerTest, JobsRunInTheirOrderOffThePostersThreadAndFinishWaitsForAll) {
    SerialWorker worker("Worker", 4);
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first run" : "posted again after a finish");
        ran.clear();
        for (int i = 0; i < 100; ++i) {
            worker.post([&, i] {
                const std::lock_guard<std::mutex> lock(mutex);
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        worker.finish();
        ASSERT_EQ(ran.size(), 100u);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
        }
    }
    for (const auto& id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
    worker.finish(); // nothing posted: returns at once
}

TEST(SerialWorkerTest, DropGivesUpTheJobsNotStartedAndWaitsForTheRunningOne) {
    SerialWorker worker("Worker", 8);
    HeldJob running;
    worker.post(running.job());
    running.waitUntilStarted();
    std::atomic<int> laterRan{0};
    // The job that runs is released only as the waiting ones are given up.
    worker.post([guard = running.releaseOnDrop(), &laterRan] { ++laterRan; });
    for (int i = 0; i < 3; ++i) {
        worker.post([&laterRan] { ++laterRan; });
    }
    worker.drop();
    EXPECT_TRUE(running.done()) << "drop returned while a job still ran";
    EXPECT_EQ(laterRan.load(), 0);

    // The worker takes jobs again afterwards.
    worker.post([&laterRan] { ++laterRan; });
    worker.finish();
    EXPECT_EQ(laterRan.load(), 1);
}

TEST(SerialWorkerTest, APosterWaitsWhileTheQueueIsFull) {
    SerialWorker worker("Worker", 1);
    HeldJob running;
    worker.post(running.job());
    running.waitUntilStarted();
    worker.post([] {}); // the queue is full now
    std::atomic<bool> runningDoneAtReturn{false};
    std::thread poster([&] {
        worker.post([] {});
        runningDoneAtReturn = running.done();
    });
    running.release();
    poster.join();
    worker.finish();
    EXPECT_TRUE(runningDoneAtReturn.load()) << "the post returned before the queue had room";
}

TEST(SerialWorkerTest, DestroyingTheWorkerDropsWhatWaits) {
    std::atomic<int> ran{0};
    HeldJob running;
    {
        SerialWorker worker("Worker", 4);
        worker.post(running.job());
        running.waitUntilStarted();
        worker.post([guard = running.releaseOnDrop(), &ran] { ++ran; });
        worker.post([&ran] { ++ran; });
    }
    EXPECT_TRUE(running.done());
    EXPECT_EQ(ran.load(), 0);
}

} // namespace
} // namespace vantorel::test
