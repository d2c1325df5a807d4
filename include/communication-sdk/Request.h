#pragma once

#include "communication-sdk/CommonHeader.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace vantorel {

// Work that the engine asks a request thread to do. Concrete requests derive from it,
// pass their type id to the constructor and add their fields after the sent time.
class Request : public CommonHeader {
public:
    using SentTime = std::chrono::steady_clock::time_point;

    // A new request id and no callback; the engine sets the caller's callback before
    // it posts the request.
    explicit Request(CommonHeaderType type);
    ~Request() override;

    // "Request: " followed by the catalogue name of the type id; classes with a name of
    // their own override it.
    std::string getName() const override;

    // Stamps the request with the current monotonic time; done when it is posted.
    void markSent();
    // The time of the latest post; the clock's zero while never posted.
    SentTime getSentTime() const;

private:
    // Atomic because one request object may be posted to both request threads in a
    // row, so one thread stamps it while the other may already read its age.
    std::atomic<SentTime::rep> sentTime_{0};
};

using RequestPtr = std::shared_ptr<Request>;

} // namespace vantorel
