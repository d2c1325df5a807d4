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
    {
        MessengerCommon messenger;
        EXPECT_EQ(getThreadName(), "App");
        EXPECT_EQ(LogBackend::instance().stderrVerbosity(), logbackend::kVerbosityOff);
        EXPECT_THAT(received(), ElementsAre("| Communication SDK version 4.6.1-10426",
                                            MatchesRegex(R"(\| MessengerCommon constructor 0x[0-9a-f]+)"),
                                            MatchesRegex(R"(\| MessengerCommon constructor end 0x[0-9a-f]+)")));
        received().clear();
    }
    EXPECT_THAT(received(), ElementsAre(MatchesRegex(R"(\| ~MessengerCommon 0x[0-9a-f]+)")));
}

TEST_F(MessengerCommonTest, DefaultListenerOperationsDoNothing) {
    MessengerCommon messenger;
    enableLogListener();
    received().clear();
    VLOG_INFO("to the listener");
    messenger.notify();
    EXPECT_TRUE(received().empty());
}

} // namespace
} // namespace vantorel
