#pragma once

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {

// Records every SDK log line, with its level, through the log function while it lives: all
// levels, the preamble reduced to the pipe so that lines read "| message". The log function
// is one per process, so one recorder lives at a time. On its way out it removes the log
// function, detaches any log listener and turns the preamble columns back on.
class LogLines {
public:
    struct Line {
        int level; // the SDK level: 0 error, 1 warning, 2 information, 3.. detail
        std::string text;
    };

    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<Line> captured() const;
    // The lines' texts, less the database's slow-statement warnings: whether one comes depends
    // on the machine's load, not on what a test does (`mentions` still finds them).
    std::vector<std::string> all() const;
    void clear();

    // Lines that end with the message (the preamble stands before it).
    size_t count(const std::string& message) const;
    bool has(const std::string& message) const { return count(message) > 0; }

    // Lines that hold the text anywhere.
    size_t countMentions(const std::string& text) const;
    bool mentions(const std::string& text) const { return countMentions(text) > 0; }
    bool mentionsAtLevel(int level, const std::string& text) const;

    // Wait until a line ends with the message, or holds the text anywhere; false when none
    // came within the time.
    bool waitFor(const std::string& message, std::chrono::seconds timeout = std::chrono::seconds(30));
    bool waitForMention(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(30));

private:
    using Match = std::function<bool(const Line&)>;

    static void record(int level, const char* line);
    size_t countMatching(const Match& match) const;
    bool waitForMatch(const Match& match, std::chrono::seconds timeout);

    mutable std::mutex mutex_;
    std::condition_variable added_;
    std::vector<Line> lines_;
};

// Hands every log line to a function while it lives, on the thread that logs it.
class LineCallback {
public:
    explicit LineCallback(LogLineCallback callback) : key_(addLogLineCallback(std::move(callback))) {}
    ~LineCallback() { removeLogLineCallback(key_); }
    LineCallback(const LineCallback&) = delete;
    LineCallback& operator=(const LineCallback&) = delete;

private:
    std::string key_;
};

// A test whose log lines are recorded in `log`, from its SetUp to its end: what the
// fixture logs while it is built is cleared.
class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override { log.clear(); }

    LogLines log;
};

} // namespace vantorel::test
