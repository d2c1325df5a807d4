#include "threads/TerminateHandler.h"

#include "misc/log.h"
#include "threads/NativeThread.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantorel {
namespace {

[[noreturn]] void failOnThread(const char* name) {
    NativeThread thread([name] {
        installTerminateHandler();
        setThreadName(name);
        throw std::runtime_error("socket closed");
    });
    thread.join();
    std::abort();
}

TEST(TerminateHandlerDeathTest, NamesTheDyingThreadAndItsException) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(failOnThread("Core-t"), "Unhandled exception in Core-t: socket closed");
    EXPECT_DEATH(failOnThread("Sdk"), "This is the stacktrace:");
}

} // namespace
} // namespace vantorel
