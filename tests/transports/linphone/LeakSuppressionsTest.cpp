// The leak suppressions name the SIP stack's functions that leak, never its allocators: an
// object of the stack that our own code forgets is still reported.

#include <cstdint>
#include <gtest/gtest.h>
#include <linphone/core.h>
#include <thread>
// GCC says AddressSanitizer is on with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TAVIMO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIMO_LEAK_CHECK 1
#endif
#endif
#if defined(TAVIMO_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace vantorel {
namespace {

#if defined(TAVIMO_LEAK_CHECK)
// The address is held only in this masked form while the leak check looks, so that nothing
// the check scans points at it.
constexpr std::uintptr_t kMask = 0x5a5a5a5a5a5a5a5aU;

TEST(LeakSuppressionsTest, AnAddressOurCodeForgetsIsReported) {
    std::uintptr_t hidden = 0;
    // Made on a thread of its own: its stack and registers are gone when the check runs.
    std::thread([&hidden] {
        hidden = reinterpret_cast<std::uintptr_t>(linphone_address_new("sip:forgotten@127.0.0.1")) ^ kMask;
    }).join();
    ASSERT_NE(hidden, kMask);
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
    linphone_address_unref(reinterpret_cast<LinphoneAddress*>(hidden ^ kMask));
}
#else
TEST(LeakSuppressionsTest, AnAddressOurCodeForgetsIsReported) {
    GTEST_SKIP() << "no leak check in this build";
}
#endif

}  // namespace
}  // namespace vantorel
