/*
 * Stores requests in the order they are added, with one mutex guarding the list and a condition
 * variable waking those who wait for it to grow. Readers get copies, so what they hold is
 * unaffected by later additions or clear().
 */
#include "RequestLog.h"

#include <strings.h>

namespace orgserver {

const std::string* LoggedRequest::find(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return &value;
        }
    }
    return nullptr;
}

std::string LoggedRequest::header(const std::string& name) const {
    const std::string* value = find(name);
    return value != nullptr ? *value : "";
}

// Tells a header sent with an empty value from an absent one; header() gives "" for both.
bool LoggedRequest::hasHeader(const std::string& name) const {
    return find(name) != nullptr;
}

void RequestLog::add(LoggedRequest request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    // Notified after the lock is released, so a woken waiter need not block on it again.
    added_.notify_all();
}

std::vector<LoggedRequest> RequestLog::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t RequestLog::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

std::vector<LoggedRequest> RequestLog::forPath(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LoggedRequest> matching;
    for (const LoggedRequest& request : requests_) {
        if (request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

bool RequestLog::waitForSize(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The size is checked before any sleeping, so a count already reached returns at once even
    // with a zero timeout.
    return added_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

} // namespace orgserver
