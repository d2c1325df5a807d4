/*
 * Builds a complete MessengerCommon over temporary folders and a fake transport and checks what
 * its life cycle writes to the log. SetUp() installs record() as the log callback, which appends
 * to one process-wide list behind a mutex, and the tests read copies of that list. The list is
 * emptied at chosen points so that a check sees just the lines of one phase, such as the
 * destructor's.
 */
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

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The engine's own threads log too, so lines are recorded under a lock and read as a copy.
std::mutex& receivedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& receivedLines() {
    static std::vector<std::string> lines;
    return lines;
}

void record(int /*level*/, const char* line) {
    const std::lock_guard lock(receivedMutex());
    receivedLines().emplace_back(line);
}

std::vector<std::string> received() {
    const std::lock_guard lock(receivedMutex());
    return receivedLines();
}

void clearReceived() {
    const std::lock_guard lock(receivedMutex());
    receivedLines().clear();
}

// The engine's threads may log between the constructor's lines, so only their order is checked.
std::vector<std::string> constructorLines() {
    std::vector<std::string> lines;
    for (const auto& line : received()) {
        if (line.find("MessengerCommon constructor") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

class MessengerCommonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without time, file and thread a line is just "| " and its text, so it can be compared
        // whole.
        setLogShowTime(false);
        setLogShowFile(false);
        setLogShowThread(false);
        setLogCallback(&record);
        // Emptied after the callback is in place, so lines of an earlier test do not count.
        clearReceived();
    }
    void TearDown() override { setLogCallback(nullptr); }
};

TEST_F(MessengerCommonTest, ConstructionAttachesNamesTheThreadAndLogsTheVersion) {
    // Declared outside the inner block, so the folders still exist while the messenger is
    // destroyed.
    const test::DeviceFolders folders;
    {
        MessengerCommon messenger(CoreTypeLegacy, folders.storage.path(), folders.temp.path(), "", "", "", "",
                                  std::make_shared<test::FakeTransport>(), nullptr, "", folders.keyStore());
        EXPECT_EQ(getThreadName(), "App");
        EXPECT_EQ(LogBackend::instance().stderrVerbosity(), logbackend::kVerbosityOff);
        // The engine is built between the two constructor lines.
        const auto lines = received();
        // An ASSERT because front() and lines[1] are read next; the three are the version line and
        // the two constructor lines.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "| Communication SDK version 4.6.1-10426");
        EXPECT_THAT(lines[1], MatchesRegex(R"(\| MessengerCommon constructor 0x[0-9a-f]+)"));
        EXPECT_THAT(constructorLines(),
                    ElementsAre(MatchesRegex(R"(\| MessengerCommon constructor 0x[0-9a-f]+)"),
                                MatchesRegex(R"(\| MessengerCommon constructor end 0x[0-9a-f]+)")));
        EXPECT_TRUE(messenger.getMessengerImpl());
        EXPECT_EQ(messenger.getCoreType(), CoreTypeLegacy);
        // From here on the list can hold just lines written during or after destruction.
        clearReceived();
    }
    EXPECT_THAT(received(), Contains(MatchesRegex(R"(\| ~MessengerCommon 0x[0-9a-f]+)")));
}

TEST_F(MessengerCommonTest, DefaultListenerOperationsDoNothing) {
    const test::DeviceFolders folders;
    MessengerCommon messenger(CoreTypeLegacy, folders.storage.path(), folders.temp.path(), "", "", "", "",
                              std::make_shared<test::FakeTransport>(), nullptr, "", folders.keyStore());
    enableLogListener();
    clearReceived();
    // With the listener enabled the line goes to its default operation, so the callback's list
    // stays empty.
    VLOG_INFO("to the listener");
    messenger.notify();
    EXPECT_TRUE(received().empty());
}

} // namespace
} // namespace vantorel
