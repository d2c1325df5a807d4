/*
 * Wraps a standard thread that starts in the constructor and refuses to be joined from within
 * itself.
 */
#include "threads/NativeThread.h"

#include "misc/log.h"

#include <system_error>
#include <utility>

namespace vantorel {

NativeThread::NativeThread(std::function<void()> body) {
    VLOG(1, "NativeThread::NativeThread");
    thread_ = std::make_unique<std::thread>(std::move(body));
}

NativeThread::~NativeThread() {
    VLOG(1, "~NativeThread");
}

void NativeThread::join() {
    // Checked here rather than left to the system, which need not detect it.
    if (isCurrent()) {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    thread_->join();
}

bool NativeThread::joinable() const {
    return thread_->joinable();
}

bool NativeThread::isCurrent() const {
    // After a join or detach the thread object holds no id, so this is false even on the detached
    // thread.
    return thread_->get_id() == std::this_thread::get_id();
}

void NativeThread::detach() {
    thread_->detach();
}

} // namespace vantorel
