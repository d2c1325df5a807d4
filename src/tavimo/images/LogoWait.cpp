#include "LogoWait.h"

#include "ImageCacheEntry.h"

#include <mutex>

namespace {

// Setting the flag under the mutex the task waits with, and waking it after, loses no
// wake-up: the task either has not checked the flag yet or already waits.
void setAndWake(LogoWait& wait, bool LogoWait::*flag) {
    {
        const std::lock_guard lock(wait.entry->mutex);
        wait.*flag = true;
    }
    wait.woken.notify_all();
}

} // namespace

void LogoWait::answer() {
    setAndWake(*this, &LogoWait::done);
}

void LogoWait::cancel() {
    setAndWake(*this, &LogoWait::cancelled);
}
