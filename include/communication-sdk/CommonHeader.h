#pragma once

#include "communication-sdk/CommonHeaderType.h"

#include <functional>
#include <memory>
#include <string>

namespace vantorel {

class Event;
using EventPtr = std::shared_ptr<Event>;

// Receives the response to a request, on the output thread.
using ResultCallback = std::function<void(EventPtr)>;
// Decides on the output thread whether an event is delivered at all.
using FilterCallback = std::function<bool(EventPtr)>;

// The header that every request, response and event shares. A response is built from
// its request and takes over the request's type id, request id and both callbacks,
// which is how an answer finds the code that asked. Messages always live in shared
// pointers; the header has no lock of its own, since a message is built on one thread
// and only read after it has been handed to another.
class CommonHeader : public std::enable_shared_from_this<CommonHeader> {
public:
    // Type ILLEGAL_MESSAGE, empty request id, no callbacks.
    CommonHeader();
    // A new message of its own: a fresh request id, the given callback, no filter.
    CommonHeader(CommonHeaderType type, ResultCallback callback);
    CommonHeader& operator=(const CommonHeader&) = delete;
    virtual ~CommonHeader();

    // The message's name for log lines.
    virtual std::string getName() const = 0;

    CommonHeaderType getType() const { return type_; }
    // The catalogue name of the type id.
    const char* getTypeName() const;
    std::string getRequestId() const { return requestId_; }

    ResultCallback getCallback() const { return callback_; }
    void setCallback(ResultCallback callback);
    FilterCallback getFilterCallback() const { return filterCallback_; }
    void setFilterCallback(FilterCallback filterCallback);

protected:
    // Takes over type id, request id and both callbacks of another header (a response
    // built from its request). The shared-from-this link is never copied.
    CommonHeader(const CommonHeader& other);

private:
    CommonHeaderType type_ = CommonHeaderType::ILLEGAL_MESSAGE;
    std::string requestId_;
    ResultCallback callback_;
    FilterCallback filterCallback_;
};

using CommonHeaderPtr = std::shared_ptr<CommonHeader>;

} // namespace vantorel
