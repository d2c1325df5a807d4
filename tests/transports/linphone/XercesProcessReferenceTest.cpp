// The XML parser library stays started once the first SIP core has started it, so that the
// next cores do not build its static tables again.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

namespace vantorel {
namespace {

// The library has its memory manager only while it is started.
bool xmlParserStarted() {
    return xercesc::XMLPlatformUtils::fgMemoryManager != nullptr;
}

class XercesProcessReferenceTest : public test::LoggedTest {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
};

TEST_F(XercesProcessReferenceTest, TheXmlParserStaysStartedWhenTheCoresAreGone) {
    for (int core = 0; core < 2; ++core) {
        {
            test::SipCore alice(registrar, "alice");
            ASSERT_TRUE(alice.setUp());
            EXPECT_TRUE(xmlParserStarted()) << "core " << core;
        }
        EXPECT_TRUE(xmlParserStarted()) << "after core " << core;
    }
}

} // namespace
} // namespace vantorel
