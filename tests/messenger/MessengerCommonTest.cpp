#include "TestMessenger.h"
#include "communication-sdk/MessengerCommon.h"
#include "misc/LogBackend.h"
#include "misc/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

std::vector<std::string>& received() {
    static std::vector<std::string> lines;
    return lines;
}

void record(int /*level*/, const char* line) {
    received().emplace_back(line);
}

class MessengerCommonTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogShowTime(false);
        setLogShowFile(false);
        setLogShowThread(false);
        setLogCallback(&record);
        received().clear();
    }
    void TearDown() override { setLogCallback(nullptr); }
};

TEST_F(MessengerCommonTest, ConstructionAttachesNamesTheThreadAndLogsTheVersion) {
    const test::DeviceFolders folders;
    {
        MessengerCommon messenger(CoreTypeLegacy, folders.storage.path(), folders.temp.path(), "", "", "", "",
                                  std::make_shared<test::FakeTransport>(), nullptr, "", folders.keyStore());
        EXPECT_EQ(getThreadName(), "App");
        EXPECT_EQ(LogBackend::instance().stderrVerbosity(), logbackend::kVerbosityOff);
        // The engine is built between the two constructor lines.
        ASSERT_GE(received().size(), 3u);
        EXPECT_EQ(received().front(), "| Communication SDK version 4.6.1-10426");
        EXPECT_THAT(received()[1], MatchesRegex(R"(\| MessengerCommon constructor 0x[0-9a-f]+)"));
        EXPECT_THAT(received().back(), MatchesRegex(R"(\| MessengerCommon constructor end 0x[0-9a-f]+)"));
        EXPECT_TRUE(messenger.getMessengerImpl());
        EXPECT_EQ(messenger.getCoreType(), CoreTypeLegacy);
        received().clear();
    }
    ASSERT_FALSE(received().empty());
    EXPECT_THAT(received().front(), MatchesRegex(R"(\| ~MessengerCommon 0x[0-9a-f]+)"));
}

TEST_F(MessengerCommonTest, DefaultListenerOperationsDoNothing) {
    const test::DeviceFolders folders;
    MessengerCommon messenger(CoreTypeLegacy, folders.storage.path(), folders.temp.path(), "", "", "", "",
                              std::make_shared<test::FakeTransport>(), nullptr, "", folders.keyStore());
    enableLogListener();
    received().clear();
    VLOG_INFO("to the listener");
    messenger.notify();
    EXPECT_TRUE(received().empty());
}

} // namespace
} // namespace vantorel
