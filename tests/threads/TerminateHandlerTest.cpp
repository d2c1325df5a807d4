#include "threads/TerminateHandler.h"

#include "misc/log.h"
#include "threads/NativeThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

struct DyingThread {
    const char* threadName;
    const char* logged; // how the error line names it
};

class TerminateHandlerDeathTest : public ::testing::TestWithParam<DyingThread> {};

// The SDK's threads are named by their class whatever suffix their names carry; any
// other thread by its name.
TEST_P(TerminateHandlerDeathTest, NamesTheDyingThreadAndItsException) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected =
        std::string("Unhandled exception in ") + GetParam().logged + ": socket closed";
    EXPECT_DEATH(failOnThread(GetParam().threadName), expected);
    EXPECT_DEATH(failOnThread(GetParam().threadName), "This is the stacktrace:");
}

INSTANTIATE_TEST_SUITE_P(Threads, TerminateHandlerDeathTest,
                         ::testing::Values(DyingThread{"Core-t", "CoreThread"},
                                           DyingThread{"Sdk", "SdkThread"},
                                           DyingThread{"Output_2", "OutputThread"},
                                           DyingThread{"Worker", "Worker"}));

} // namespace
} // namespace vantorel
