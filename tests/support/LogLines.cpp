/*
 * Collects the SDK's log lines through a static callback and searches them by suffix, substring or
 * level. The callback finds the live recorder through a process-wide pointer, appends the line
 * under that recorder's own lock and wakes the waiters. Counts work on a copy of the lines, while
 * waits test the stored lines themselves under the lock. Where both locks are held, activeMutex is
 * taken first.
 */
#include "LogLines.h"

#include <algorithm>

namespace vantorel::test {
namespace {

// The recorder that the log function writes to; guarded by activeMutex, which the log
// function holds while it adds a line, so that a recorder that has gone gets none.
std::mutex activeMutex;
LogLines* active = nullptr;

// Without the size test, a message longer than the line would wrap the subtraction and make
// compare throw std::out_of_range. For "| sent" and "sent" the comparison starts at 6 - 4 = 2.
bool endsWith(const std::string& line, const std::string& message) {
    return line.size() >= message.size() &&
           line.compare(line.size() - message.size(), message.size(), message) == 0;
}

bool holds(const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
}

// The start of the warning the database logs for a statement that took long.
const std::string kSlowStatementWarning = "Warning! Slow (";

} // namespace

LogLines::LogLines() {
    LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
    setLogShowTime(false);
    setLogShowFile(false);
    setLogShowThread(false);
    setLogLevel(6);
    {
        std::lock_guard lock(activeMutex);
        if (active != nullptr) {
            ADD_FAILURE() << "a second LogLines while one records";
        }
        active = this;
    }
    // Set last, so that the first line recorded already has the short preamble and finds a
    // recorder in active.
    setLogCallback(&LogLines::record);
}

LogLines::~LogLines() {
    setLogCallback(nullptr);
    {
        std::lock_guard lock(activeMutex);
        active = nullptr;
    }
    detachLogListener();
    setLogShowTime(true);
    setLogShowFile(true);
    setLogShowThread(true);
}

void LogLines::record(int level, const char* line) {
    std::lock_guard activeLock(activeMutex);
    if (active == nullptr) {
        return;
    }
    {
        std::lock_guard lock(active->mutex_);
        active->lines_.push_back(Line{level, line});
    }
    // mutex_ is free again here, so a woken waiter can take it at once. activeMutex is still held,
    // which keeps the destructor from finishing before the notification.
    active->added_.notify_all();
}

std::vector<LogLines::Line> LogLines::captured() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogLines::all() const {
    std::vector<std::string> texts;
    for (const Line& line : captured()) {
        if (!holds(line.text, kSlowStatementWarning)) {
            texts.push_back(line.text);
        }
    }
    return texts;
}

void LogLines::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

size_t LogLines::count(const std::string& message) const {
    return countMatching([&](const Line& line) { return endsWith(line.text, message); });
}

size_t LogLines::countMentions(const std::string& text) const {
    return countMatching([&](const Line& line) { return holds(line.text, text); });
}

bool LogLines::mentionsAtLevel(int level, const std::string& text) const {
    return countMatching([&](const Line& line) { return line.level == level && holds(line.text, text); }) > 0;
}

bool LogLines::waitFor(const std::string& message, std::chrono::seconds timeout) {
    return waitForMatch([&](const Line& line) { return endsWith(line.text, message); }, timeout);
}

bool LogLines::waitForMention(const std::string& text, std::chrono::seconds timeout) {
    return waitForMatch([&](const Line& line) { return holds(line.text, text); }, timeout);
}

size_t LogLines::countMatching(const Match& match) const {
    const std::vector<Line> lines = captured();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), match));
}

bool LogLines::waitForMatch(const Match& match, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first sleep, so a line recorded before the call counts
    // too; call clear() beforehand to wait for a new one.
    return added_.wait_for(lock, timeout, [&] { return std::any_of(lines_.begin(), lines_.end(), match); });
}

} // namespace vantorel::test
