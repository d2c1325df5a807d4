#pragma once

#include "communication-sdk/AccountMessages.h"
#include "http/HttpClient.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/WebRequestProvider.h"
#include "threads/EventSender.h"

#include <functional>
#include <memory>
#include <string>

namespace vantorel {

// The SDK's general entry for HTTP work outside provisioning: credentialed downloads,
// requests that others prepared, and uploads to named endpoints, all queued on the
// engine's general HTTP client. An upload goes to one URL only, without fail-over.
class HttpHandler {
public:
    using ResultCallback = HttpClient::ResultCallback;
    // Receives an HttpError code, an HTTP status, or kNoUploadRequest.
    using ErrorCallback = std::function<void(int)>;
    using DoneCallback = std::function<void()>;

    // The upload could not be made or queued: no endpoint, no existing file, or an error
    // on the way.
    static constexpr int kNoUploadRequest = -2;

    HttpHandler(std::shared_ptr<HttpClient> client, std::shared_ptr<WebRequestProvider> provider,
                std::shared_ptr<EventSender> eventSender);
    ~HttpHandler();

    HttpHandler(const HttpHandler&) = delete;
    HttpHandler& operator=(const HttpHandler&) = delete;

    // A GET of the URL with the device's credentials.
    void downloadUrl(const std::string& url, ResultCallback onResult, ErrorCallback onError);
    // Queues the request as it is.
    void sendRequest(const std::shared_ptr<HttpRequest>& request, ResultCallback onResult,
                     ErrorCallback onError);
    // A request for the one URL, without credentials.
    void sendRequest(int method, const std::string& url, ResultCallback onResult, ErrorCallback onError);

    // Without a done callback a success is answered with an UploadItemResp carrying the
    // call report of the server's answer; without an error callback a failure is answered
    // with an unsuccessful UploadItemResp.
    void uploadItemToServer(const UploadItemReqPtr& item, DoneCallback onDone, ErrorCallback onError);
    // The SDK thread's entry for upload requests: answers go to the application.
    void handleUploadItemRequest(const UploadItemReqPtr& item);

private:
    void queue(const std::shared_ptr<HttpRequest>& request, ResultCallback onResult, ErrorCallback onError);
    std::string uploadUrl(const UploadItemReq& item) const;
    static std::shared_ptr<HttpRequest> makeUploadRequest(const UploadItemReq& item, const std::string& url);
    static void finish(const std::shared_ptr<EventSender>& eventSender, const UploadItemReqPtr& item,
                       const ErrorCallback& onError, int code);

    std::shared_ptr<WebRequestProvider> provider_;
    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<EventSender> eventSender_;
};

} // namespace vantorel
