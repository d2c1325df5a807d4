/*
 * Checks that FairRecursiveMutex serves waiting threads in the order they asked, lets its holder
 * lock it repeatedly, and excludes other threads.
 */
#include "misc/FairRecursiveMutex.h"

#include "QueuingThread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {
namespace {

TEST(FairRecursiveMutexTest, WaitingThreadsGetItInTheOrderTheyAskedEvenBeforeTheThreadThatReleasedItAsksAgain) {
    FairRecursiveMutex mutex;
    std::vector<std::string> order;
    // Copies the name into the returned lambda, since the reference ends with the call.
    const auto asker = [&](const std::string& name) {
        return [&mutex, &order, name] {
            const std::lock_guard lock(mutex);
            order.push_back(name);
        };
    };
    mutex.lock();
    QueuingThread first(asker("first"));
    // The second thread starts only once the first is queued, which fixes the expected order.
    ASSERT_TRUE(first.waitUntilQueued());
    QueuingThread second(asker("second"));
    ASSERT_TRUE(second.waitUntilQueued());

    // The holder takes it again at once, however many wait.
    mutex.lock();
    mutex.unlock();
    // Only this second unlock matches the first lock and frees the mutex.
    mutex.unlock();
    asker("releaser")();
    first.join();
    second.join();

    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "releaser"}));
}

TEST(FairRecursiveMutexTest, KeepsOutEveryOtherThreadWhileOneHoldsIt) {
    FairRecursiveMutex mutex;
    int counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    {
        // The jthreads join at the end of this block, before the counter is read.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&] {
                for (int round = 0; round < kRounds; ++round) {
                    const std::lock_guard outer(mutex);
                    const std::lock_guard inner(mutex);
                    // The yield between read and write invites lost updates; without exclusion the
                    // total would likely fall below 8000.
                    const int seen = counter;
                    std::this_thread::yield();
                    counter = seen + 1;
                }
            });
        }
    }
    EXPECT_EQ(counter, kThreads * kRounds);
}

} // namespace
} // namespace vantorel::test
