/*
 * Starts an event from a bare type or from a request's header.
 */
#include "communication-sdk/Event.h"

namespace vantorel {

Event::Event(CommonHeaderType type) : CommonHeader(type, nullptr) {}

// Copies the header out of the request, which must not be null.
Event::Event(const RequestPtr& request) : CommonHeader(*request) {}

Event::~Event() = default;

} // namespace vantorel
