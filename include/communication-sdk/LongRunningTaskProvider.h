#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantorel {

// Implemented by an application whose platform suspends busy processes: it keeps the
// process running while a request thread of the SDK has work. The provider may end a
// task early by calling its expiry callback, from any thread.
class LongRunningTaskProvider {
public:
    virtual ~LongRunningTaskProvider() = default;

    // Starts a task for the named request thread ("CoreThread" or "SdkThread") and
    // returns its id.
    virtual int32_t startTask(const std::string& name, std::function<void()> onExpiry) = 0;
    // Ends the task that startTask returned the id of.
    virtual void stopTask(const std::string& name, int32_t id) = 0;
};

} // namespace vantorel
