#pragma once

#include <condition_variable>
#include <memory>

struct ImageCacheEntry;

// A logo task's wait for the SDK's answer, shared with the SDK's callback (which may run
// after the response is gone) and with the provider's register of waits. Its flags are
// guarded by the entry's mutex, the one the task waits with.
struct LogoWait {
    explicit LogoWait(std::shared_ptr<ImageCacheEntry> cacheEntry) : entry(std::move(cacheEntry)) {}

    // Sets the flag under the entry's mutex and wakes the task.
    void answer();
    void cancel();

    const std::shared_ptr<ImageCacheEntry> entry;
    std::condition_variable woken;
    bool done = false;
    bool cancelled = false;
};
