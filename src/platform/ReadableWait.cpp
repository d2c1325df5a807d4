/*
 * Sleeps in poll on the caller's descriptors and on an eventfd of its own, which wake() makes
 * readable from another thread. The eventfd's counter holds a wake until a wait reads it, so one
 * sent between two waits is not lost.
 */
#include "platform/ReadableWait.h"

#include "misc/log.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vantorel {

ReadableWait::ReadableWait() : wakeDescriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeDescriptor_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

ReadableWait::~ReadableWait() {
    close(wakeDescriptor_);
}

void ReadableWait::wake() {
    const uint64_t one = 1;
    // A full counter (never reached) still leaves the descriptor readable.
    if (write(wakeDescriptor_, &one, sizeof one) < 0 && errno != EAGAIN) {
        VLOG_ERROR("ReadableWait: waking failed (errno %d)", errno);
    }
}

ReadableWait::Outcome ReadableWait::wait(const std::vector<int>& descriptors,
                                         std::chrono::milliseconds timeout) {
    // The wake descriptor goes in first, as the check of polled.front() below relies on it.
    std::vector<pollfd> polled{{wakeDescriptor_, POLLIN, 0}};
    for (const int descriptor : descriptors) {
        polled.push_back({descriptor, POLLIN, 0});
    }
    const int ready = poll(polled.data(), polled.size(), static_cast<int>(timeout.count()));
    if (ready < 0) {
        // A signal ends the wait early; the caller's next turn waits again.
        if (errno != EINTR) {
            VLOG_ERROR("ReadableWait: poll failed (errno %d)", errno);
        }
        return Outcome::Woken;
    }
    if (ready == 0) {
        return Outcome::TimedOut;
    }
    if (polled.front().revents != 0) {
        // Reading sets the counter back to zero: three wakes before a wait give one Woken, and
        // without the read the next poll would return at once.
        uint64_t count = 0;
        if (read(wakeDescriptor_, &count, sizeof count) < 0 && errno != EAGAIN) {
            VLOG_ERROR("ReadableWait: reading the wake failed (errno %d)", errno);
        }
        return Outcome::Woken;
    }
    return Outcome::Readable;
}

} // namespace vantorel
