// The SRTP library stays started once the first SIP core has started it, so that the next
// cores do not run its cipher self-tests again.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Whether the SRTP library is started: it knows its own debug module only while it is (it
// drops its modules when it stops). False when the library is not in the process.
bool srtpLibraryStarted() {
    using SetDebugModule = int (*)(const char*, int);
    const auto setDebugModule = reinterpret_cast<SetDebugModule>(dlsym(RTLD_DEFAULT, "srtp_set_debug_module"));
    return setDebugModule != nullptr && setDebugModule("srtp", 0) == 0;
}

class SrtpProcessReferenceTest : public test::LoggedTest {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
};

TEST_F(SrtpProcessReferenceTest, TheSrtpLibraryStaysStartedWhenTheCoresAreGone) {
    for (int core = 0; core < 2; ++core) {
        {
            test::SipCore alice(registrar, "alice");
            ASSERT_TRUE(alice.setUp());
            EXPECT_TRUE(srtpLibraryStarted()) << "core " << core;
        }
        EXPECT_TRUE(srtpLibraryStarted()) << "after core " << core;
    }
}

} // namespace
} // namespace vantorel
