// The crypto library under SRTP stays initialised once the first SIP core has set it up, so
// that the next cores do not load and self-test its token module again.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace vantorel {
namespace {

// Whether NSS's software token module is mapped into the process.
bool nssTokenModuleLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libsoftokn3") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class NssProcessContextTest : public test::LoggedTest {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
};

TEST_F(NssProcessContextTest, TheTokenModuleStaysLoadedWhenTheCoresAreGone) {
    for (int core = 0; core < 2; ++core) {
        {
            test::SipCore alice(registrar, "alice");
            ASSERT_TRUE(alice.setUp());
            EXPECT_TRUE(nssTokenModuleLoaded()) << "core " << core;
        }
        EXPECT_TRUE(nssTokenModuleLoaded()) << "after core " << core;
    }
}

} // namespace
} // namespace vantorel
