#pragma once

#include <chrono>
#include <string>

namespace vantorel {

// Logs an entry line on construction and an exit line with the elapsed milliseconds
// on destruction, both at verbosity 1.
class TimeLogger {
public:
    explicit TimeLogger(std::string name, const void* context = nullptr);
    ~TimeLogger();
    TimeLogger(const TimeLogger&) = delete;
    TimeLogger& operator=(const TimeLogger&) = delete;

private:
    std::string name_;
    const void* context_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace vantorel
