#pragma once

#include "http/HttpError.h"
#include "http/HttpRequest.h"
#include "http/HttpRequestHandler.h"
#include "http/HttpResponse.h"
#include "http/HttpTlsConfig.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <vector>

namespace vantorel {

// Runs the requests queued on it one at a time, each on an asynchronous task of its own
// through a fresh engine. It has no thread of its own: the owner's checkQueue starts the
// first request and stops a request that hangs while others wait, and each request that
// ends starts the next one on its task's thread.
//
// A client made without root certificates refuses every TLS connection; the owner hands
// it the organisation's roots (setTlsConfig) before the first request.
class HttpClient {
public:
    using ResultCallback = std::function<void(std::shared_ptr<HttpResponse>)>;
    using ErrorCallback = std::function<void(HttpError)>;
    // Makes the engine of one request.
    using EngineFactory = std::function<std::shared_ptr<HttpRequestHandler>(const HttpTlsConfig&)>;

    static constexpr std::chrono::milliseconds kDefaultWatchdogLimit{300000};

    HttpClient();
    explicit HttpClient(const HttpTlsConfig& tlsConfig);
    // For engines other than the curl engine.
    HttpClient(const HttpTlsConfig& tlsConfig, EngineFactory engineFactory);
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Engines made afterwards use the new settings.
    void setTlsConfig(const HttpTlsConfig& tlsConfig);
    // How long a request may run while others wait before the watchdog stops it.
    void setWatchdogLimit(std::chrono::milliseconds limit);

    // Exactly one of the callbacks is called, on the request's task thread, unless the
    // client is stopped first. Both must be callable.
    void addRequest(const std::shared_ptr<HttpRequest>& request, ResultCallback onResult,
                    ErrorCallback onError);
    // The watchdog, then the start of the next request when none runs.
    void checkQueue();
    // Nothing queued and every started request finished.
    bool isIdle();
    // Final: running requests are stopped and waited for, queued ones dropped, and no
    // callback is called any more.
    void stop();

private:
    struct RunningRequest {
        std::shared_future<void> task;
        std::string tag; // kDone once the task has finished
        std::shared_ptr<HttpRequestHandler> handler;
        std::int64_t startTime; // milliseconds of the system clock
    };

    void runWatchdog();
    // threadName: the name of the thread that runs the queue, which the task threads take.
    void startNext(const std::string& threadName);
    void runRequest(const std::shared_ptr<HttpRequest>& request,
                    const std::shared_ptr<HttpRequestHandler>& handler, const ResultCallback& onResult,
                    const ErrorCallback& onError, const std::string& tag, const std::string& threadName);
    void deliver(const std::shared_ptr<HttpResponse>& response, const ResultCallback& onResult,
                 const ErrorCallback& onError) const;
    void markDone(const std::string& tag);

    std::queue<std::shared_ptr<HttpRequest>> requests_;
    std::queue<ResultCallback> resultCallbacks_;
    std::queue<ErrorCallback> errorCallbacks_;
    std::vector<RunningRequest> running_;
    std::mutex mutex_;
    // Written under the mutex, read by the tasks without it.
    std::atomic<bool> stopped_{false};
    // Read by checkQueue before it takes the mutex.
    std::atomic<bool> pending_{false};
    HttpTlsConfig tlsConfig_;
    EngineFactory engineFactory_;
    std::chrono::milliseconds watchdogLimit_{kDefaultWatchdogLimit};
};

} // namespace vantorel
