/*
 * Names a request after its type and keeps its sending time as a raw tick count in an atomic, so
 * that threads can write and read it without a lock.
 */
#include "communication-sdk/Request.h"

namespace vantorel {

Request::Request(CommonHeaderType type) : CommonHeader(type, nullptr) {}

Request::~Request() = default;

std::string Request::getName() const {
    return std::string("Request: ") + getTypeName();
}

void Request::markSent() {
    sentTime_.store(SentTime::clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

Request::SentTime Request::getSentTime() const {
    return SentTime(SentTime::duration(sentTime_.load(std::memory_order_relaxed)));
}

} // namespace vantorel
