#include "http/HttpClient.h"

#include "http/CurlHandler.h"
#include "http/HttpUrl.h"
#include "misc/Uuid.h"
#include "misc/log.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace vantorel {

namespace {

constexpr const char* kDone = "Done";
constexpr const char* kHttp = "Http";

std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<HttpRequestHandler> makeCurlEngine(const HttpTlsConfig& tlsConfig) {
    return std::make_shared<CurlHandler>(tlsConfig);
}

// The queuing thread's name with "Http" appended: "Sdk" gives "SdkHttp".
std::string taskThreadName() {
    std::string name = getThreadName();
    if (name.find(kHttp) == std::string::npos) {
        name += kHttp;
    }
    return name;
}

std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

HttpClient::HttpClient() : HttpClient(HttpTlsConfig{}) {}

HttpClient::HttpClient(const HttpTlsConfig& tlsConfig) : HttpClient(tlsConfig, makeCurlEngine) {}

HttpClient::HttpClient(const HttpTlsConfig& tlsConfig, EngineFactory engineFactory)
    : tlsConfig_(tlsConfig), engineFactory_(std::move(engineFactory)) {}

HttpClient::~HttpClient() {
    VLOG(1, "~HttpClient");
    VLOG(1, "Remove running requests");
    std::vector<RunningRequest> running;
    decltype(requests_) requests;
    decltype(resultCallbacks_) resultCallbacks;
    decltype(errorCallbacks_) errorCallbacks;
    {
        // A request that ends from now on finds nothing queued to start.
        std::lock_guard lock(mutex_);
        requests.swap(requests_);
        resultCallbacks.swap(resultCallbacks_);
        errorCallbacks.swap(errorCallbacks_);
        running.swap(running_);
    }
    // Releasing the last future of a task waits for the task, which takes the mutex to
    // tag itself: so the futures are released outside it.
    running.clear();
    VLOG(1, "Removed!");
}

void HttpClient::setTlsConfig(const HttpTlsConfig& tlsConfig) {
    std::lock_guard lock(mutex_);
    tlsConfig_ = tlsConfig;
}

void HttpClient::setWatchdogLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    watchdogLimit_ = limit;
}

void HttpClient::addRequest(const std::shared_ptr<HttpRequest>& request, ResultCallback onResult,
                            ErrorCallback onError) {
    std::lock_guard lock(mutex_);
    if (stopped_) {
        VLOG(1, "HttpClient::addRequest: the client is stopped, the request is dropped");
        return;
    }
    requests_.push(request);
    resultCallbacks_.push(std::move(onResult));
    errorCallbacks_.push(std::move(onError));
    const std::vector<std::string> urls = request->getUrls();
    VLOG(1, "HttpClient::addRequest: %s (%zu in queue)", urls.empty() ? "" : getUrlForLog(urls.back()).c_str(),
         requests_.size());
    pending_ = true;
}

void HttpClient::checkQueue() {
    runWatchdog();
    startNext(taskThreadName());
}

void HttpClient::runWatchdog() {
    if (!pending_) {
        return;
    }
    // Released after the lock: releasing the last future of a task waits for the task, which
    // may still be on its way out, starting the next request under the lock.
    std::vector<RunningRequest> finished;
    std::lock_guard lock(mutex_);
    const auto done = std::partition(running_.begin(), running_.end(),
                                     [](const RunningRequest& entry) { return entry.tag != kDone; });
    std::move(done, running_.end(), std::back_inserter(finished));
    running_.erase(done, running_.end());
    const std::int64_t limit = nowMilliseconds() - watchdogLimit_.count();
    for (const RunningRequest& entry : running_) {
        if (entry.startTime < limit) {
            VLOG_WARNING("Found hanging web request. Will stop it now.");
            entry.handler->stopRunning();
            VLOG_WARNING("Running request was stopped");
        }
    }
    if (requests_.empty()) {
        pending_ = false;
    }
}

void HttpClient::startNext(const std::string& threadName) {
    if (!pending_) {
        return;
    }
    std::lock_guard lock(mutex_);
    // A finished task's entry stays until the watchdog's next round: its own thread, which
    // may be the one starting the next request here, must not release its future.
    const auto running = [this] {
        return std::any_of(running_.begin(), running_.end(),
                           [](const RunningRequest& entry) { return entry.tag != kDone; });
    };
    while (!stopped_ && !requests_.empty() && !running()) {
        std::shared_ptr<HttpRequest> request = std::move(requests_.front());
        ResultCallback onResult = std::move(resultCallbacks_.front());
        ErrorCallback onError = std::move(errorCallbacks_.front());
        requests_.pop();
        resultCallbacks_.pop();
        errorCallbacks_.pop();
        std::shared_ptr<HttpRequestHandler> handler = engineFactory_(tlsConfig_);
        std::string tag = Uuid::generate().toString();
        std::shared_future<void> task =
            std::async(std::launch::async, [this, request, handler, onResult = std::move(onResult),
                                            onError = std::move(onError), tag, name = threadName] {
                runRequest(request, handler, onResult, onError, tag, name);
            }).share();
        running_.push_back({std::move(task), std::move(tag), std::move(handler), nowMilliseconds()});
    }
}

void HttpClient::runRequest(const std::shared_ptr<HttpRequest>& request,
                            const std::shared_ptr<HttpRequestHandler>& handler,
                            const ResultCallback& onResult, const ErrorCallback& onError,
                            const std::string& tag, const std::string& threadName) {
    const std::string name = threadName + "." + getThreadName();
    setThreadName(name.c_str());
    std::shared_ptr<HttpResponse> response;
    try {
        response = handler->execute(request);
    } catch (...) {
        // Whatever went wrong, the request ends as failed: a task that never tags itself
        // done would hold back every later request of the client.
        VLOG_ERROR("Request failed with an exception: %s", currentExceptionText().c_str());
        response = std::make_shared<HttpResponse>(HttpErrorRequestFailed);
    }
    if (!stopped_) {
        try {
            deliver(response, onResult, onError);
        } catch (const std::exception& error) {
            VLOG_ERROR("exception in HttpClient thread %s: %s", name.c_str(), error.what());
            // The process-wide terminate handler logs the stack trace and ends the process.
            std::terminate();
        }
    }
    markDone(tag);
    // The next request starts now rather than at the owner's next check of the queue.
    startNext(threadName);
}

void HttpClient::deliver(const std::shared_ptr<HttpResponse>& response, const ResultCallback& onResult,
                         const ErrorCallback& onError) const {
    if (response->isFailed()) {
        onError(response->getError());
    } else {
        onResult(response);
    }
}

void HttpClient::markDone(const std::string& tag) {
    std::lock_guard lock(mutex_);
    for (RunningRequest& entry : running_) {
        if (entry.tag == tag) {
            entry.tag = kDone;
        }
    }
}

bool HttpClient::isIdle() {
    std::lock_guard lock(mutex_);
    if (!requests_.empty()) {
        return false;
    }
    for (const RunningRequest& entry : running_) {
        if (entry.tag != kDone) {
            return false;
        }
    }
    return true;
}

void HttpClient::stop() {
    VLOG(1, "HttpClient::stop");
    std::vector<RunningRequest> toStop;
    {
        // Set before the running requests are told to stop, so that a request that ends
        // because of it calls no callback.
        std::lock_guard lock(mutex_);
        stopped_ = true;
        VLOG(1, "Remove pending requests");
        requests_ = {};
        resultCallbacks_ = {};
        errorCallbacks_ = {};
        pending_ = false;
        for (const RunningRequest& entry : running_) {
            if (entry.tag != kDone) {
                toStop.push_back(entry);
            }
        }
    }
    // Without the mutex: each task takes it to tag itself done.
    for (const RunningRequest& entry : toStop) {
        VLOG(1, "Try to stop running request...");
        entry.handler->stopRunning();
        entry.task.wait();
    }
}

} // namespace vantorel
