/*
 * Keeps the log lines of a test in a static list behind a static mutex, because record is a static
 * function with no object to write to and can run on whichever thread logs. Tests read the list
 * through captured or texts, which work on copies.
 */
#pragma once

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {

// Installs a log function that records every line it receives, with the preamble
// reduced to the pipe so that lines read "| message". Restores the defaults afterwards.
class LogCapture : public ::testing::Test {
protected:
    struct Line {
        int level;
        std::string text;
    };

    void SetUp() override {
        LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
        setLogShowTime(false);
        setLogShowFile(false);
        setLogShowThread(false);
        setLogCallback(&LogCapture::record);
        setLogLevel(6);
        // Has to come last: setLogLevel logs a line of its own, which record has stored by now.
        clear();
    }

    void TearDown() override {
        setLogCallback(nullptr);
        detachLogListener();
        setLogShowTime(true);
        setLogShowFile(true);
        setLogShowThread(true);
    }

    static void record(int level, const char* line) {
        std::lock_guard lock(mutex());
        lines().push_back(Line{level, line});
    }

    static std::vector<Line> captured() {
        std::lock_guard lock(mutex());
        // The copy is made under the lock, so the caller can walk it while other threads go on
        // logging.
        return lines();
    }

    static std::vector<std::string> texts() {
        std::vector<std::string> result;
        for (const Line& line : captured()) {
            result.push_back(line.text);
        }
        return result;
    }

    static void clear() {
        std::lock_guard lock(mutex());
        lines().clear();
    }

private:
    static std::mutex& mutex() {
        // A local static is built on first use, even with several threads calling, and needs no
        // definition outside the header.
        static std::mutex instance;
        return instance;
    }
    static std::vector<Line>& lines() {
        static std::vector<Line> instance;
        return instance;
    }
};

} // namespace vantorel::test
