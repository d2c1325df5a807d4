#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orgserver {

// One request as the server received it.
struct LoggedRequest {
    std::string method;
    std::string path;
    std::string query; // the raw text after "?", "" without one
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of the header (names compared without case), "" when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;

private:
    const std::string* find(const std::string& name) const;
};

// Every request the server received, in order; safe to read while the server runs.
class RequestLog {
public:
    void add(LoggedRequest request);
    std::vector<LoggedRequest> all() const;
    std::size_t size() const;
    // Those for the path.
    std::vector<LoggedRequest> forPath(const std::string& path) const;
    void clear();
    // Whether the log held at least count requests within the time.
    bool waitForSize(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<LoggedRequest> requests_;
};

} // namespace orgserver
