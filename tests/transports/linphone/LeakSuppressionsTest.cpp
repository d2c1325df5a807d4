// The leak suppressions name the SIP stack's functions that leak, never its allocators: an
// object of the stack that our own code forgets is still reported.

#include "LeakCheck.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <linphone/core.h>
#include <thread>

namespace vantorel {
namespace {

// The address is held only in this masked form while the leak check looks, so that nothing
// the check scans points at it.
constexpr std::uintptr_t kMask = 0x5a5a5a5a5a5a5a5aU;

TEST(LeakSuppressionsTest, AnAddressOurCodeForgetsIsReported) {
    if (!test::isLeakCheckBuilt()) {
        GTEST_SKIP() << "no leak check in this build";
    }
    std::uintptr_t hidden = 0;
    // Made on a thread of its own: its stack and registers are gone when the check runs.
    std::thread([&hidden] {
        hidden = reinterpret_cast<std::uintptr_t>(linphone_address_new("sip:forgotten@127.0.0.1")) ^ kMask;
    }).join();
    ASSERT_NE(hidden, kMask);
    EXPECT_TRUE(test::findsLeaksNow());
    linphone_address_unref(reinterpret_cast<LinphoneAddress*>(hidden ^ kMask));
}

}  // namespace
}  // namespace vantorel
