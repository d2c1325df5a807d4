#include "platform/ReadableWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using Outcome = ReadableWait::Outcome;

// The waits below that must end early have a time-out far beyond any test's patience.
constexpr auto forever = std::chrono::milliseconds(10min);

class ReadableWaitTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_), 0); }
    void TearDown() override {
        close(pair_[0]);
        close(pair_[1]);
    }

    int reader() const { return pair_[0]; }
    void send() const { ASSERT_EQ(write(pair_[1], "x", 1), 1); }

    ReadableWait wait;

private:
    int pair_[2] = {-1, -1};
};

TEST_F(ReadableWaitTest, EndsAtTheTimeOutWithoutDataOrWake) {
    EXPECT_EQ(wait.wait({reader()}, 20ms), Outcome::TimedOut);
}

TEST_F(ReadableWaitTest, DataOnADescriptorEndsTheWait) {
    std::thread sender([this] { send(); });
    EXPECT_EQ(wait.wait({reader()}, forever), Outcome::Readable);
    sender.join();
}

TEST_F(ReadableWaitTest, AWakeFromAnotherThreadEndsTheWait) {
    std::thread waker([this] { wait.wake(); });
    EXPECT_EQ(wait.wait({reader()}, forever), Outcome::Woken);
    waker.join();
}

// A wake that comes between the waiter's last look at its work and its wait is not lost; it
// ends one wait only.
TEST_F(ReadableWaitTest, AWakeBeforeTheWaitEndsTheNextWaitOnly) {
    wait.wake();
    wait.wake();
    EXPECT_EQ(wait.wait({}, forever), Outcome::Woken);
    EXPECT_EQ(wait.wait({}, 20ms), Outcome::TimedOut);
}

TEST_F(ReadableWaitTest, AWakeWinsOverData) {
    send();
    wait.wake();
    EXPECT_EQ(wait.wait({reader()}, forever), Outcome::Woken);
    EXPECT_EQ(wait.wait({reader()}, forever), Outcome::Readable);
}

} // namespace
} // namespace vantorel
