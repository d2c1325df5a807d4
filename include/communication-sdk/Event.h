#pragma once

#include "communication-sdk/CommonHeader.h"
#include "communication-sdk/Request.h"

#include <memory>

namespace vantorel {

// A response to a request or a notification; reaches the requester's callback or the
// application's listener through the output thread. Concrete events derive from it and
// name themselves.
class Event : public CommonHeader {
public:
    // A notification of its own: a fresh request id and no callbacks.
    explicit Event(CommonHeaderType type);
    // The answer to a request: type id, request id and both callbacks are the
    // request's. The event keeps no pointer to the request.
    explicit Event(const RequestPtr& request);
    ~Event() override;
};

using EventPtr = std::shared_ptr<Event>;

} // namespace vantorel
