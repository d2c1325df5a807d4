// The libraries under the SIP stack that start again from nothing with every SIP core (and
// redo their self-tests or static tables each time) stay started once the first core has
// started them, so that later cores only count.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"

#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <xercesc/util/PlatformUtils.hpp>

namespace vantorel {
namespace {

// Whether NSS's software token module (the crypto under SRTP) is mapped into the process.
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

// Whether the SRTP library is started: it knows its own debug module only while it is (it
// drops its modules when it stops). False when the library is not in the process.
bool srtpLibraryStarted() {
    using SetDebugModule = int (*)(const char*, int);
    const auto setDebugModule = reinterpret_cast<SetDebugModule>(dlsym(RTLD_DEFAULT, "srtp_set_debug_module"));
    return setDebugModule != nullptr && setDebugModule("srtp", 0) == 0;
}

// Whether the XML parser library is started: it has its memory manager only while it is.
bool xmlParserStarted() {
    return xercesc::XMLPlatformUtils::fgMemoryManager != nullptr;
}

struct ProcessWideLibrary {
    const char* name;
    bool (*started)();
};

const ProcessWideLibrary kLibraries[] = {
    {"NssTokenModule", nssTokenModuleLoaded},
    {"Srtp", srtpLibraryStarted},
    {"XmlParser", xmlParserStarted},
};

class ProcessWideLibrariesTest : public test::LoggedTest, public ::testing::WithParamInterface<ProcessWideLibrary> {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
};

TEST_P(ProcessWideLibrariesTest, StaysStartedWhenTheCoresAreGone) {
    for (int core = 0; core < 2; ++core) {
        {
            test::SipCore alice(registrar, "alice");
            ASSERT_TRUE(alice.setUp());
            EXPECT_TRUE(GetParam().started()) << "core " << core;
        }
        EXPECT_TRUE(GetParam().started()) << "after core " << core;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, ProcessWideLibrariesTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<ProcessWideLibrary>& info) { return info.param.name; });

} // namespace
} // namespace vantorel
