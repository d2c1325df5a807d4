#pragma once

// Stand-ins for the output thread and a request thread that keep what a handler sends them,
// for tests that look at the messages rather than at their delivery. Safe to use from
// several threads at once.

#include "communication-sdk/Event.h"
#include "communication-sdk/Request.h"
#include "threads/EventSender.h"
#include "threads/RequestSender.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vantorel::test {

// Keeps every message posted to it, in order. Base: the sender interface it stands in for.
template <class Base, class Message> class Recording : public Base {
public:
    using Base::Base;

    std::vector<std::shared_ptr<Message>> all() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The messages of one class, in order.
    template <class T> std::vector<std::shared_ptr<T>> of() const {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& message : all()) {
            if (auto typed = std::dynamic_pointer_cast<T>(message)) {
                found.push_back(std::move(typed));
            }
        }
        return found;
    }
    // Forgets what was kept so far.
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

protected:
    void keep(const std::shared_ptr<Message>& message) {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Message>> messages_;
};

class RecordingEvents : public Recording<EventSender, Event> {
public:
    void sendEvent(const EventPtr& event) override { keep(event); }
};

// A request thread that never runs: its requests are only kept.
class RecordingRequests : public Recording<RequestSender, Request> {
public:
    RecordingRequests() : Recording("CoreThread") {}
    void sendRequest(const RequestPtr& request) override { keep(request); }
};

} // namespace vantorel::test
