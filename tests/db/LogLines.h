#pragma once

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel::test {

// Records every SDK log line (all levels, preamble reduced to the pipe) through a line
// callback while it lives.
class LogLines {
public:
    LogLines() {
        LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
        setLogShowTime(false);
        setLogShowFile(false);
        setLogShowThread(false);
        setLogLevel(6);
        key = addLogLineCallback([this](const char* line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
            added.notify_all();
        });
        clear();
    }
    ~LogLines() { removeLogLineCallback(key); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> all() const {
        std::lock_guard lock(mutex);
        return lines;
    }

    void clear() {
        std::lock_guard lock(mutex);
        lines.clear();
    }

    // Lines that end with the message (the preamble stands before it).
    size_t count(const std::string& message) const {
        size_t found = 0;
        for (const std::string& line : all()) {
            found += endsWith(line, message) ? 1 : 0;
        }
        return found;
    }

    bool has(const std::string& message) const { return count(message) > 0; }

    // Whether any line holds the text anywhere.
    bool mentions(const std::string& text) const {
        for (const std::string& line : all()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Waits until a line ends with the message; false when none came within the time.
    bool waitFor(const std::string& message, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex);
        return added.wait_for(lock, timeout, [&] {
            for (const std::string& line : lines) {
                if (endsWith(line, message)) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    static bool endsWith(const std::string& line, const std::string& message) {
        return line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0;
    }

    mutable std::mutex mutex;
    std::condition_variable added;
    std::vector<std::string> lines;
    std::string key;
};

} // namespace vantorel::test
