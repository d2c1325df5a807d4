#pragma once

#include "communication-sdk/LongRunningTaskProvider.h"
#include "communication-sdk/Request.h"
#include "threads/ThreadOwner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantorel {

// The common ground of the two request threads: the operation through which requests
// are posted, and the long-running-task bracket that lets a platform keep the process
// alive while the thread has work.
class RequestSender {
public:
    // name: the thread class's own name ("CoreThread", "SdkThread").
    explicit RequestSender(std::string name);
    virtual void start();
    virtual ~RequestSender();
    RequestSender(const RequestSender&) = delete;
    RequestSender& operator=(const RequestSender&) = delete;

    // Posts a request; any thread may call it. Posting is fire and forget: a request
    // that is never handled produces no answer and no error.
    virtual void sendRequest(const RequestPtr& request) = 0;

    // Starts a task with the provider unless one runs already; the flag is kept also
    // without a provider.
    void startLongRunningTask(const std::function<void()>& onExpiry);
    // Ends the running task, if any.
    void stopLongRunningTask();

    void setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> provider);
    void setMessengerImpl(std::shared_ptr<ThreadOwner> engine);

protected:
    // "<name> received request: <request>", with the request's age when it waited.
    void logReceived(const Request& request) const;
    const std::shared_ptr<ThreadOwner>& engine() const { return engine_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    // Used by the owning thread's loop and, before the loop runs, by start; no lock.
    bool taskRunning_ = false;
    int32_t taskId_ = 0;
    std::shared_ptr<LongRunningTaskProvider> taskProvider_;
    std::shared_ptr<ThreadOwner> engine_;
};

} // namespace vantorel
