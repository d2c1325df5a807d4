/*
 * Checks how the log back end passes messages to its outputs. Each callback has an id, user data
 * and a verbosity limit, and the cutoff is the highest limit among the callbacks and stderr. The
 * back end is one shared instance, so the fixture clears the callbacks before and after each test;
 * a callback left behind would write through a pointer to a local that is gone. The callbacks copy
 * what they receive into the object passed as user data.
 */
#include "misc/LogBackend.h"
#include "misc/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

using ::testing::ElementsAre;

// Both vectors grow together: the same index in each belongs to the same message.
struct Received {
    std::vector<std::string> texts;
    std::vector<int> verbosities;
};

void collect(void* userData, const LogBackend::Message& message) {
    // The pointer comes back untyped as it was given to addCallback, so it has to be the address
    // of a Received.
    auto* received = static_cast<Received*>(userData);
    received->texts.emplace_back(message.text);
    received->verbosities.push_back(message.verbosity);
}

class LogBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.removeAllCallbacks();
        // With stderr off, the cutoff depends on the test's own callbacks alone.
        backend.setStderrVerbosity(logbackend::kVerbosityOff);
    }
    void TearDown() override { backend.removeAllCallbacks(); }

    LogBackend& backend = LogBackend::instance();
};

TEST_F(LogBackendTest, CutoffIsTheHighestVerbosityOfAllOutputs) {
    EXPECT_EQ(logbackend::currentCutoff(), logbackend::kVerbosityOff);
    Received a;
    Received b;
    backend.addCallback("a", collect, &a, 2);
    EXPECT_EQ(logbackend::currentCutoff(), 2);
    backend.addCallback("b", collect, &b, 5);
    EXPECT_EQ(logbackend::currentCutoff(), 5);
    backend.setStderrVerbosity(7);
    EXPECT_EQ(logbackend::currentCutoff(), 7);
    backend.setStderrVerbosity(logbackend::kVerbosityOff);
    // With stderr off again b's limit of 5 would decide; without b the 2 of a is left. The second
    // removal finds no such id and says so.
    EXPECT_TRUE(backend.removeCallback("b"));
    EXPECT_FALSE(backend.removeCallback("b"));
    EXPECT_EQ(logbackend::currentCutoff(), 2);
    backend.removeAllCallbacks();
    EXPECT_EQ(logbackend::currentCutoff(), logbackend::kVerbosityOff);
}

TEST_F(LogBackendTest, EachCallbackGetsMessagesUpToItsVerbosityWithItsUserData) {
    Received quiet;
    Received chatty;
    backend.addCallback("quiet", collect, &quiet, logbackend::kVerbosityWarning);
    backend.addCallback("chatty", collect, &chatty, logbackend::kVerbosityMax);
    // Lower numbers are more severe and the limit itself is included: quiet ends at
    // kVerbosityWarning and gets -3 to -1, chatty gets all six.
    for (int verbosity : {-3, -2, -1, 0, 1, 9}) {
        logbackend::log(verbosity, "src/x.cpp", 1, "v%d", verbosity);
    }
    EXPECT_THAT(quiet.texts, ElementsAre("v-3", "v-2", "v-1"));
    EXPECT_THAT(chatty.verbosities, ElementsAre(-3, -2, -1, 0, 1, 9));
}

TEST_F(LogBackendTest, AddingUnderATakenIdReplacesTheCallback) {
    Received first;
    Received second;
    backend.addCallback("id", collect, &first, 0);
    backend.addCallback("id", collect, &second, 0);
    logbackend::log(0, "src/x.cpp", 1, "once");
    EXPECT_TRUE(first.texts.empty());
    EXPECT_THAT(second.texts, ElementsAre("once"));
}

TEST_F(LogBackendTest, LongMessagesAreFormattedInFull) {
    Received received;
    backend.addCallback("id", collect, &received, 0);
    std::string longText(20000, 'z');
    logbackend::log(0, "src/x.cpp", 1, "%s!", longText.c_str());
    ASSERT_EQ(received.texts.size(), 1u);
    EXPECT_EQ(received.texts[0], longText + "!");
}

void collectPreamble(void* userData, const LogBackend::Message& message) {
    static_cast<std::vector<std::string>*>(userData)->emplace_back(message.preamble);
}

TEST_F(LogBackendTest, PreambleShowsTheChosenColumns) {
    std::vector<std::string> preambles;
    backend.addCallback("id", collectPreamble, &preambles, logbackend::kVerbosityMax);
    LogBackend::Preamble saved = backend.preamble();
    LogBackend::Preamble columns;
    // The columns not named here keep their defaults; the first expected preamble shows that file,
    // verbosity and pipe are on.
    columns.date = columns.time = columns.uptime = columns.thread = false;
    backend.setPreamble(columns);
    logbackend::log(-1, "src/a.cpp", 12, "x");
    logbackend::log(3, "src/a.cpp", 12, "x");
    columns.file = false;
    columns.verbosity = false;
    backend.setPreamble(columns);
    logbackend::log(0, "src/a.cpp", 12, "x");
    columns.pipe = false;
    backend.setPreamble(columns);
    logbackend::log(0, "src/a.cpp", 12, "x");
    // The preamble belongs to the shared instance and the fixture does not reset it, so later
    // tests would log without columns if the saved one were not put back.
    backend.setPreamble(saved);
    EXPECT_THAT(preambles, ElementsAre("              src/a.cpp:12    WARN |", "              src/a.cpp:12       3 |",
                                       "|", ""));
}

} // namespace
} // namespace vantorel
