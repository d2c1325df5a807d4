#pragma once

#include "../misc/LogCapture.h"
#include "ThreadTestDoubles.h"

#include <chrono>
#include <string>
#include <thread>

namespace vantorel::test {

// A test that reads the log lines that the threads under test write.
class ThreadLogTest : public LogCapture {
protected:
    static size_t countLogged(const std::string& text) {
        size_t count = 0;
        for (const auto& line : texts()) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    static bool logged(const std::string& text) { return countLogged(text) > 0; }

    // True when a line at the SDK level holds the text (level 0 error, 1 warning).
    static bool loggedAtLevel(int level, const std::string& text) {
        for (const auto& line : captured()) {
            if (line.level == level && line.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    static bool waitForLog(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!logged(text)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

} // namespace vantorel::test
