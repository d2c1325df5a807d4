/*
 * Follows log lines from the VLOG macros to their receivers: the log function, the line callbacks
 * and an attached messenger. On the way it checks the mapping between verbosities and SDK levels,
 * the cutting of invalid or overlong text, the preamble columns and the thread names. The
 * receivers are shared by the whole process, so a test that adds a line callback removes it by its
 * key before the locals it writes to are gone.
 */
#include "LogLines.h"

#include "TestMessenger.h"
#include "communication-sdk/MessengerCommon.h"
#include "misc/TimeLogger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace vantorel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

using LogTest = test::LoggedTest;

TEST_F(LogTest, DeliversBackEndVerbositiesAsSdkLevels) {
    struct Case {
        int verbosity;
        int level;
    };
    // The level is the verbosity plus 2, so -2 to 4 arrive as 0 to 6. The verbosity -3 would give
    // -1, which is no level, and arrives as 6.
    const Case cases[] = {{-3, 6}, {-2, 0}, {-1, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}};
    for (const Case& c : cases) {
        log.clear();
        VLOG(c.verbosity, "line at %d", c.verbosity);
        auto lines = log.captured();
        // Stops the test here if no line arrived, since lines[0] would then be out of bounds.
        ASSERT_EQ(lines.size(), 1u) << "verbosity " << c.verbosity;
        EXPECT_EQ(lines[0].level, c.level) << "verbosity " << c.verbosity;
        EXPECT_EQ(lines[0].text, "| line at " + std::to_string(c.verbosity));
    }
}

TEST_F(LogTest, SetLogLevelMapsSdkLevelsToVerbosities) {
    struct Case {
        int sdkLevel;
        int verbosity;
    };
    // The way back is the level minus 2, and it covers just the levels 0 to 6.
    const Case cases[] = {{0, -2}, {1, -1}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}};
    for (const Case& c : cases) {
        setLogLevel(c.sdkLevel);
        EXPECT_EQ(logbackend::currentCutoff(), c.verbosity) << "SDK level " << c.sdkLevel;
    }
}

TEST_F(LogTest, SetLogLevelOutsideTheRangeKeepsTheVerbosityButStillReports) {
    // Level 3 sets the cutoff to 1. The refused levels leave it there, and the report names the
    // verbosity in force, not the level asked for.
    setLogLevel(3);
    for (int level : {7, -1}) {
        log.clear();
        setLogLevel(level);
        EXPECT_EQ(logbackend::currentCutoff(), 1);
        EXPECT_THAT(log.all(), ElementsAre("| Log level was modified to 1"));
    }
}

TEST_F(LogTest, MessagesAboveTheCutoffAreNotEvenFormatted) {
    setLogLevel(3);
    log.clear();
    int evaluated = 0;
    // The side effect makes the evaluation visible. The cutoff is 1, so VLOG(2) must not call
    // count at all, and the call in VLOG(1) returns 1 and not 2.
    auto count = [&evaluated] { return ++evaluated; };
    VLOG(2, "%d", count());
    VLOG(1, "%d", count());
    EXPECT_EQ(evaluated, 1);
    EXPECT_THAT(log.all(), ElementsAre("| 1"));
}

TEST_F(LogTest, InvalidUtf8CutsTheMessageAndMarksTheLine) {
    struct Case {
        const char* message;
        const char* line;
    };
    // The text ends before the first byte that breaks UTF-8, and the mark goes in front of what is
    // left. 0xFF never occurs in UTF-8, a lone 0xC3 lacks its second byte, and C3 A9 is a complete
    // character. The first literal is split because a hex escape takes in all hex digits that
    // follow, so "cd" would become part of it.
    const Case cases[] = {
        {"ab\xFF" "cd", "| (truncated) ab"},
        {"\xC3", "| (truncated) "},
        {"caf\xC3\xA9 ok", "| caf\xC3\xA9 ok"},
        {"", "| "},
    };
    for (const Case& c : cases) {
        log.clear();
        VLOG_INFO("%s", c.message);
        EXPECT_THAT(log.all(), ElementsAre(c.line));
    }
}

TEST_F(LogTest, OverlongLinesAreCutAt4999BytesWithoutMark) {
    std::string message(6000, 'x');
    VLOG_INFO("%s", message.c_str());
    auto lines = log.all();
    ASSERT_EQ(lines.size(), 1u);
    // The limit counts the preamble too: "| " takes 2 of the 4999 bytes and leaves 4997 for the
    // message.
    EXPECT_EQ(lines[0], "| " + std::string(4997, 'x'));

    log.clear();
    // Together with "| " this is exactly 4999 bytes, the longest line that arrives whole.
    std::string exact(4997, 'y');
    VLOG_INFO("%s", exact.c_str());
    EXPECT_EQ(log.all().at(0).size(), 4999u);
}

TEST_F(LogTest, PreambleColumnsFollowTheSwitches) {
    // This names the thread that runs the tests, and the name stays after the test. The other
    // tests here that set a name do so on a thread of their own.
    setThreadName("Worker");
    setLogShowTime(true);
    setLogShowFile(true);
    setLogShowThread(true);
    VLOG_INFO("all columns");
    setLogShowTime(false);
    VLOG_INFO("no time");
    setLogShowThread(false);
    VLOG_INFO("file only");
    auto lines = log.all();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], MatchesRegex(R"([0-9]{4}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9]{3} \( *[0-9]+\.[0-9]{3}s\) )"
                                       R"(\[Worker +\] +tests/misc/LogTest\.cpp:[0-9]+ *\| all columns)"));
    EXPECT_THAT(lines[1], MatchesRegex(R"(\[Worker +\] +tests/misc/LogTest\.cpp:[0-9]+ *\| no time)"));
    EXPECT_THAT(lines[2], MatchesRegex(R"( *tests/misc/LogTest\.cpp:[0-9]+ *\| file only)"));
}

TEST_F(LogTest, NoLogFunctionMeansNoDelivery) {
    setLogCallback(nullptr);
    VLOG_INFO("lost");
    EXPECT_THAT(log.captured(), IsEmpty());
}

TEST_F(LogTest, LineCallbacksReceiveLinesUntilRemoved) {
    // Without a log function, the line callbacks alone have to keep the delivery going.
    setLogCallback(nullptr);
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::string firstKey = addLogLineCallback([&first](const char* line) { first.emplace_back(line); });
    std::string secondKey = addLogLineCallback([&second](const char* line) { second.emplace_back(line); });
    EXPECT_NE(firstKey, secondKey);
    // The form of a random UUID: the 4 that opens the third group is the version, and 8, 9, a or b
    // in the fourth is the variant.
    EXPECT_THAT(firstKey, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));

    VLOG_INFO("to both");
    removeLogLineCallback(firstKey);
    // A key that was never handed out is ignored, and the second callback must still get the next
    // line.
    removeLogLineCallback("never-issued");
    VLOG_INFO("to second \xFF");
    removeLogLineCallback(secondKey);
    VLOG_INFO("to none");

    EXPECT_THAT(first, ElementsAre("| to both"));
    EXPECT_THAT(second, ElementsAre("| to both", "| (truncated) to second "));
}

TEST_F(LogTest, LineCallbacksAndLogFunctionGetTheSameLine) {
    std::vector<std::string> fromCallback;
    std::string key = addLogLineCallback([&fromCallback](const char* line) { fromCallback.emplace_back(line); });
    VLOG_WARNING("shared %d", 7);
    removeLogLineCallback(key);
    EXPECT_THAT(fromCallback, ElementsAre("| shared 7"));
    EXPECT_THAT(log.all(), ElementsAre("| shared 7"));
}

// Written by whichever thread logs, read by the test.
class RecordedLines {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        // Copies under the lock, so a test can look at the lines while the engine's threads add
        // more.
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The folders and the lines come first, so that they outlive the engine built over them: its
// threads may log until the engine's destructor has detached the listener.
class RecordingMessenger : private test::DeviceFolders, public RecordedLines, public MessengerCommon {
public:
    // Base classes are built in the order of the class head, so storage and temp exist when their
    // paths are passed on.
    RecordingMessenger()
        : MessengerCommon(CoreTypeLegacy, storage.path(), temp.path(), "", "", "", "",
                          std::make_shared<test::FakeTransport>(), nullptr, "", keyStore()) {}
    // The engine's threads may be inside log() until the listener is detached, and the base
    // destructor detaches it only after this object has stopped being a RecordingMessenger:
    // a call under way would then dispatch through a vtable that is being replaced.
    ~RecordingMessenger() override { detachLogListener(); }
    // The level goes in front of the line, which starts with the pipe, so one string shows both: a
    // warning reads "1| delivery on".
    void log(int level, const char* line) override { add(std::to_string(level) + line); }
};

TEST_F(LogTest, AttachedMessengerReceivesLinesOnlyWhileDeliveryIsOn) {
    {
        RecordingMessenger messenger;
        log.clear();
        VLOG_INFO("delivery off");
        // Creating the messenger is not enough to receive lines. From here on they go to it
        // instead of the log function, not to both.
        enableLogListener();
        VLOG_WARNING("delivery on");
        // The engine's own threads may log meanwhile: only this test's two lines are checked.
        EXPECT_THAT(messenger.lines(), Contains("1| delivery on"));
        EXPECT_THAT(messenger.lines(), Not(Contains(HasSubstr("delivery off"))));
        EXPECT_THAT(log.all(), Contains("| delivery off"));
        EXPECT_THAT(log.all(), Not(Contains(HasSubstr("delivery on"))));
    }
    // What the engine logs while it winds down is its own; after it, lines reach the log.
    log.clear();
    VLOG_INFO("after detach");
    EXPECT_THAT(log.all(), Contains("| after detach"));
}

TEST_F(LogTest, DetachingTurnsDeliveryOff) {
    {
        RecordingMessenger messenger;
        enableLogListener();
    }
    // Attached without enableLogListener: had the switch outlived the first messenger, the line
    // would go to next and be missing from the log.
    RecordingMessenger next;
    log.clear();
    VLOG_INFO("to the function");
    EXPECT_THAT(next.lines(), IsEmpty());
    // The new engine's threads may log meanwhile, to the function as well.
    EXPECT_THAT(log.all(), Contains("| to the function"));
}

TEST_F(LogTest, ThreadNamesAreKeptInFullAndTestedByPrefix) {
    // The name is set on a thread of its own, which leaves the test's thread alone; join waits
    // until its checks are done.
    std::thread([] {
        setThreadName("Core");
        EXPECT_TRUE(isRunningOnThread("Core"));
        EXPECT_FALSE(isRunningOnThread("Output"));
        EXPECT_EQ(getThreadName(), "Core");
    }).join();
    std::thread([] {
        setThreadName("Output");
        EXPECT_FALSE(isRunningOnThread("Core"));
        // The argument is the prefix and the thread's name the longer text, so "Out" fits
        // "Output".
        EXPECT_TRUE(isRunningOnThread("Out"));
    }).join();
    std::thread([] {
        setThreadName("CoreExtensionWithALongName");
        EXPECT_EQ(getThreadName(), "CoreExtensionWithALongName");
        EXPECT_TRUE(isRunningOnThread("Core"));
        // Linux allows 15 characters and the terminator for a thread name, so the system keeps
        // "CoreExtensionWi" while getThreadName returns all 26 characters.
        char osName[16] = {};
        pthread_getname_np(pthread_self(), osName, sizeof osName);
        EXPECT_STREQ(osName, "CoreExtensionWi");
    }).join();
}

TEST_F(LogTest, NullThreadNamesAreRefused) {
    std::thread([] {
        setThreadName("Sdk");
        setThreadName(nullptr);
        // The null name left the earlier one in place, and a null prefix fits no thread.
        EXPECT_EQ(getThreadName(), "Sdk");
        EXPECT_FALSE(isRunningOnThread(nullptr));
    }).join();
}

// The handler is exchanged in one step: no line from another thread falls between the
// removal and the new registration, and the cutoff never drops meanwhile.
TEST_F(LogTest, RegisteringAgainLosesNoLineOfOtherThreads) {
    setLogCallback(nullptr);
    std::atomic<int> received{0};
    const std::string key = addLogLineCallback([&received](const char* /*line*/) { ++received; });
    std::atomic<bool> done{false};
    // Registers again without a pause while the test logs, so that a gap in the exchange would
    // cost some of the lines.
    std::thread registrar([&done] {
        while (!done) {
            registerLogCallback();
        }
    });
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i) {
        // The macro skips a line above the cutoff, so a cutoff that dropped for a moment would
        // show up as a missing line too.
        VLOG(1, "steady line %d", i);
    }
    done = true;
    // The registrar has to be finished before the callback is removed and the count compared.
    registrar.join();
    removeLogLineCallback(key);
    EXPECT_EQ(received.load(), kLines);
}

TEST_F(LogTest, GetThreadNameReadsAtMost49Characters) {
    std::thread([] {
        std::string name(60, 'n');
        setThreadName(name.c_str());
        // The 60 characters come back as 49, so two long names that differ only after that look
        // the same to a caller.
        EXPECT_EQ(getThreadName(), std::string(49, 'n'));
    }).join();
}

TEST_F(LogTest, TimeLoggerWritesEntryAndExitLines) {
    int context = 0;
    {
        TimeLogger plain("plainScope");
        // Destroyed first, being declared last, so its exit line comes before that of plain. The
        // context appears only in the entry line.
        TimeLogger withContext("contextScope", &context);
    }
    auto lines = log.all();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "| ===> plainScope");
    EXPECT_THAT(lines[1], MatchesRegex(R"(\| ===> contextScope ctx=0x[0-9a-f]+)"));
    EXPECT_THAT(lines[2], MatchesRegex(R"(\| ===< contextScope took [0-9]+ ms)"));
    EXPECT_THAT(lines[3], MatchesRegex(R"(\| ===< plainScope took [0-9]+ ms)"));
    for (const auto& line : log.captured()) {
        EXPECT_EQ(line.level, 3);
    }
}

} // namespace
} // namespace vantorel
