#pragma once

#include "http/HttpClient.h"
#include "misc/log.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vantorel::test {

// Calls the client's checkQueue every millisecond on a thread named "Sdk", as the SDK
// thread does after each turn, while it lives.
class QueueTicker {
public:
    explicit QueueTicker(HttpClient& client)
        : thread_([this, &client] {
              setThreadName("Sdk");
              while (!done_) {
                  client.checkQueue();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~QueueTicker() {
        done_ = true;
        thread_.join();
    }
    QueueTicker(const QueueTicker&) = delete;
    QueueTicker& operator=(const QueueTicker&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace vantorel::test
