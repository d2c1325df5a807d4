#pragma once

#include "ThreadTestDoubles.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vantorel::test {

// A thread that runs work which begins by waiting for a lock, and a way to know that it waits:
// once the work has begun, the thread can only sleep in the kernel by waiting for its turn.
class QueuingThread {
public:
    explicit QueuingThread(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              tid_ = gettid();
              begun_ = true;
              work();
          }) {}

    // True once the work has begun and the thread sleeps; false on running out of patience.
    bool waitUntilQueued() const {
        return eventually([this] { return begun_ && sleeping(); });
    }
    void join() { thread_.join(); }

private:
    // The state letter of /proc's stat line follows the name in parentheses.
    bool sleeping() const {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid_.load()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t nameEnd = line.rfind(')');
        return nameEnd != std::string::npos && line.size() > nameEnd + 2 && line[nameEnd + 2] == 'S';
    }

    std::atomic<pid_t> tid_ = 0;
    std::atomic<bool> begun_ = false;
    // Last, so that it starts once the flags exist and ends before they go.
    std::jthread thread_;
};

} // namespace vantorel::test
