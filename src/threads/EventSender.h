#pragma once

#include "communication-sdk/Event.h"

namespace vantorel {

// Where handlers post their responses and events: the output thread.
class EventSender {
public:
    virtual ~EventSender() = default;
    virtual void sendEvent(const EventPtr& event) = 0;
};

} // namespace vantorel
