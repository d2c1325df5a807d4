/*
 * Formats printf-style messages and hands each one, behind a preamble of optional columns, to the
 * registered callbacks and to stderr. A target gets a message when the message's verbosity is not
 * above its own. One mutex guards the callbacks, the stderr verbosity and the preamble settings,
 * and it is held while a message is delivered. Each change to a target recomputes the shared
 * cutoff, the highest verbosity that a target still wants. The free function at the end turns
 * variadic arguments into a va_list for the single backend.
 */
#include "misc/LogBackend.h"

#include "misc/log.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vantorel {

namespace logbackend {
// Atomic, so that it can be read without the backend's mutex. It holds the info level until the
// first change to a target recomputes it.
std::atomic<int> cutoff{kVerbosityInfo};
} // namespace logbackend

namespace {

// Linux keeps 15 bytes of a thread's name (plus the NUL).
constexpr std::size_t kOsThreadNameLength = 15;
constexpr int kThreadColumnWidth = 16;
constexpr int kFileColumnWidth = 23;
// Messages up to this length are formatted on the stack without allocating.
constexpr std::size_t kStackMessageSize = 512;

// Zero point of the uptime column, taken when this file's statics are initialised. The steady
// clock keeps uptime unaffected by changes to the wall clock.
const auto processStart = std::chrono::steady_clock::now();

// The full name given to setThreadName, one per thread and so used without a lock. Empty means
// that the system's name is shown instead.
thread_local std::string threadName;

// The result may point into digits, so the caller's array must outlive its use. Three characters
// fit: 12 gives "12", 1000 is cut to "100".
const char* verbosityName(int verbosity, char (&digits)[4]) {
    switch (verbosity) {
    case logbackend::kVerbosityFatal: return "FATL";
    case logbackend::kVerbosityError: return "ERR";
    case logbackend::kVerbosityWarning: return "WARN";
    case logbackend::kVerbosityInfo: return "INFO";
    default: std::snprintf(digits, sizeof digits, "%d", verbosity); return digits;
    }
}

// Appends one column, separated from the previous one by a blank.
void appendColumn(char* buffer, std::size_t size, std::size_t& used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// used is the length of the text so far without its NUL; the buffer stays terminated after each
// call.
void appendColumn(char* buffer, std::size_t size, std::size_t& used, const char* format, ...) {
    if (used + 1 >= size) {
        return;
    }
    if (used > 0) {
        buffer[used++] = ' ';
        buffer[used] = '\0';
    }
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
    if (written > 0) {
        // vsnprintf returns the length it wanted, not what fitted. With size 256, used 250 and a
        // column of 20, used stops at 255, the place of the NUL.
        used = std::min(size - 1, used + static_cast<std::size_t>(written));
    }
}

} // namespace

LogBackend& LogBackend::instance() {
    static LogBackend backend;
    return backend;
}

void LogBackend::log(int verbosity, const char* file, unsigned line, const char* format, va_list args) {
    char small[kStackMessageSize];
    std::string large;
    const char* text = small;
    va_list copy;
    // Formatting uses up a va_list, so the first attempt works on a copy and args stays fresh for
    // a second one.
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) {
        small[0] = '\0';
    } else if (static_cast<std::size_t>(length) >= sizeof small) {
        // The length leaves out the NUL. A message of 600 bytes gets a string of 600 and a limit
        // of 601, so the NUL lands on the string's own terminator.
        large.resize(static_cast<std::size_t>(length));
        std::vsnprintf(large.data(), large.size() + 1, format, args);
        text = large.c_str();
    }

    // Taken only after the message is formatted, so threads don't wait for each other's
    // formatting. Handlers run under it, one message at a time, and a slow handler holds up other
    // logging threads.
    std::lock_guard lock(mutex_);
    char preamble[256];
    formatPreamble(preamble, sizeof preamble, verbosity, file, line);
    Message message{verbosity, file, line, preamble, text};
    for (const Callback& callback : callbacks_) {
        if (verbosity <= callback.verbosity) {
            callback.handler(callback.userData, message);
        }
    }
    if (verbosity <= stderrVerbosity_) {
        std::fprintf(stderr, "%s %s\n", preamble, text);
    }
}

// Reads preamble_ without locking: the caller must hold the mutex.
void LogBackend::formatPreamble(char* buffer, std::size_t size, int verbosity, const char* file,
                                unsigned line) const {
    std::size_t used = 0;
    buffer[0] = '\0';
    if (preamble_.date || preamble_.time) {
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        // Comes from the same instant as the seconds, so the two parts of the time agree.
        auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        if (preamble_.date) {
            appendColumn(buffer, size, used, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                         local.tm_mday);
        }
        if (preamble_.time) {
            appendColumn(buffer, size, used, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                         static_cast<int>(millis));
        }
    }
    if (preamble_.uptime) {
        std::chrono::duration<double> uptime = std::chrono::steady_clock::now() - processStart;
        appendColumn(buffer, size, used, "(%8.3fs)", uptime.count());
    }
    if (preamble_.thread) {
        char name[64];
        getThreadName(name, sizeof name);
        // The width is a minimum: shorter names are padded, longer ones push the later columns to
        // the right.
        appendColumn(buffer, size, used, "[%-*s]", kThreadColumnWidth, name);
    }
    if (preamble_.file) {
        appendColumn(buffer, size, used, "%*s:%-5u", kFileColumnWidth, file, line);
    }
    if (preamble_.verbosity) {
        char digits[4];
        appendColumn(buffer, size, used, "%4s", verbosityName(verbosity, digits));
    }
    if (preamble_.pipe) {
        appendColumn(buffer, size, used, "|");
    }
}

void LogBackend::addCallback(const std::string& id, Handler handler, void* userData, int verbosity) {
    std::lock_guard lock(mutex_);
    auto existing = std::find_if(callbacks_.begin(), callbacks_.end(),
                                 [&id](const Callback& callback) { return callback.id == id; });
    // A known id is overwritten in place, which keeps its position in the calling order and
    // prevents double delivery.
    if (existing != callbacks_.end()) {
        *existing = Callback{id, handler, userData, verbosity};
    } else {
        callbacks_.push_back(Callback{id, handler, userData, verbosity});
    }
    updateCutoff();
}

bool LogBackend::removeCallback(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto erased = std::erase_if(callbacks_, [&id](const Callback& callback) { return callback.id == id; });
    // The cutoff can fall here, when the removed callback was the one with the highest verbosity.
    updateCutoff();
    return erased > 0;
}

void LogBackend::removeAllCallbacks() {
    std::lock_guard lock(mutex_);
    callbacks_.clear();
    updateCutoff();
}

void LogBackend::replaceAllCallbacks(const std::string& id, Handler handler, void* userData, int verbosity) {
    std::lock_guard lock(mutex_);
    // Swapped under a single lock, so no message can find the list empty between the old callbacks
    // and the new one.
    callbacks_.assign(1, Callback{id, handler, userData, verbosity});
    updateCutoff();
}

void LogBackend::setStderrVerbosity(int verbosity) {
    std::lock_guard lock(mutex_);
    stderrVerbosity_ = verbosity;
    updateCutoff();
}

int LogBackend::stderrVerbosity() const {
    std::lock_guard lock(mutex_);
    return stderrVerbosity_;
}

void LogBackend::setPreamble(const Preamble& preamble) {
    std::lock_guard lock(mutex_);
    preamble_ = preamble;
}

LogBackend::Preamble LogBackend::preamble() const {
    std::lock_guard lock(mutex_);
    return preamble_;
}

// The caller must hold the mutex. With stderr at 0 and callbacks at 2 and 5, the cutoff becomes 5.
void LogBackend::updateCutoff() {
    int highest = stderrVerbosity_;
    for (const Callback& callback : callbacks_) {
        highest = std::max(highest, callback.verbosity);
    }
    // Relaxed order is enough, as no other data is published through this value; log compares each
    // target's own verbosity under the lock.
    logbackend::cutoff.store(highest, std::memory_order_relaxed);
}

void LogBackend::setThreadName(const char* name) {
    if (name == nullptr) {
        return;
    }
    threadName = name;
    // The system refuses a longer name outright instead of shortening it, so it is cut here; the
    // log keeps the full one.
    std::string osName = threadName.substr(0, kOsThreadNameLength);
    pthread_setname_np(pthread_self(), osName.c_str());
}

void LogBackend::getThreadName(char* buffer, std::size_t size) {
    if (size == 0) {
        return;
    }
    if (threadName.empty()) {
        // A thread that never named itself shows what the system calls it.
        char osName[kOsThreadNameLength + 1] = {};
        pthread_getname_np(pthread_self(), osName, sizeof osName);
        std::snprintf(buffer, size, "%s", osName);
        return;
    }
    std::snprintf(buffer, size, "%s", threadName.c_str());
}

} // namespace vantorel

namespace vantorel::logbackend {

// Does not check the cutoff itself: a message above it is still formatted, then delivered to no
// one.
void log(int verbosity, const char* file, unsigned line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogBackend::instance().log(verbosity, file, line, format, args);
    va_end(args);
}

} // namespace vantorel::logbackend
