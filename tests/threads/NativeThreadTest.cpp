/*
 * Covers running a body on a separate thread and the two ways a join can fail, both reported as
 * std::system_error. Promises carry results from the thread to the test.
 */
#include "threads/NativeThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <system_error>
#include <thread>

namespace vantorel {
namespace {

TEST(NativeThread, RunsTheBodyOnItsOwnThreadUntilJoined) {
    std::promise<std::thread::id> ranOn;
    NativeThread thread([&ranOn] { ranOn.set_value(std::this_thread::get_id()); });
    thread.join();
    EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
}

TEST(NativeThread, JoiningTwiceIsAnInvalidArgument) {
    NativeThread thread([] {});
    thread.join();
    try {
        thread.join();
        FAIL() << "second join succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::invalid_argument);
    }
}

TEST(NativeThread, JoiningFromItselfIsADeadlock) {
    std::promise<NativeThread*> self;
    std::promise<std::error_code> joinError;
    NativeThread thread([&] {
        try {
            self.get_future().get()->join();
            joinError.set_value({});
        } catch (const std::system_error& error) {
            joinError.set_value(error.code());
        }
    });
    // The pointer is handed over only after construction has finished, and the body blocks until
    // then, so it cannot join a half-built object.
    self.set_value(&thread);
    EXPECT_EQ(joinError.get_future().get(), std::errc::resource_deadlock_would_occur);
    // The refused self-join leaves the thread joinable, so it still has to be joined from here.
    thread.join();
}

} // namespace
} // namespace vantorel
