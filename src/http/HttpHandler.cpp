/*
 * Queues downloads, prepared requests and uploads on one HTTP client and turns the outcome of an
 * upload into an answer. An upload is built on the calling thread: the endpoint gives the URL, the
 * item's data or form the body, then credentials are added. The outcome arrives on the client's
 * task thread and goes to the caller's callback or, without one, to the event sender. The upload's
 * handlers capture copies and not this object, so they do not depend on its lifetime.
 */
#include "http/HttpHandler.h"

#include "communication-sdk/ConnectionEvents.h"
#include "http/HttpMethod.h"
#include "http/HttpResponse.h"
#include "misc/FileUtils.h"
#include "misc/LogUploadHandler.h"
#include "misc/log.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

// The wrapper is callable even around an empty onError, so the client could not notice one: a
// failure would throw std::bad_function_call on the task thread, where the client ends the
// process.
HttpClient::ErrorCallback asCodeCallback(HttpHandler::ErrorCallback onError) {
    return [onError = std::move(onError)](HttpError error) { onError(static_cast<int>(error)); };
}

// Whether the form names at least one file that exists; each missing one is logged.
bool hasExistingFile(const UploadItemReq::FormValues& form) {
    bool found = false;
    for (const auto& [name, value] : form) {
        // Text fields and file fields without a path do not count, so a form of text alone gives
        // false.
        if (!value.isFile() || value.getFilePath().empty()) {
            continue;
        }
        if (FileUtils::fileExists(value.getFilePath())) {
            found = true;
        } else {
            VLOG_WARNING("File to upload does not exit: %s", value.getFilePath().c_str());
        }
    }
    return found;
}

} // namespace

HttpHandler::HttpHandler(std::shared_ptr<HttpClient> client, std::shared_ptr<WebRequestProvider> provider,
                         std::shared_ptr<EventSender> eventSender)
    : provider_(std::move(provider)), client_(std::move(client)), eventSender_(std::move(eventSender)) {}

HttpHandler::~HttpHandler() {
    VLOG(1, "~HttpHandler");
}

void HttpHandler::downloadUrl(const std::string& url, ResultCallback onResult, ErrorCallback onError) {
    queue(provider_->createRequestForUrl(HttpMethodGet, url), std::move(onResult), std::move(onError));
}

void HttpHandler::sendRequest(const std::shared_ptr<HttpRequest>& request, ResultCallback onResult,
                              ErrorCallback onError) {
    queue(request, std::move(onResult), std::move(onError));
}

void HttpHandler::sendRequest(int method, const std::string& url, ResultCallback onResult,
                              ErrorCallback onError) {
    queue(std::make_shared<HttpRequest>(method, url), std::move(onResult), std::move(onError));
}

void HttpHandler::queue(const std::shared_ptr<HttpRequest>& request, ResultCallback onResult,
                        ErrorCallback onError) {
    try {
        client_->addRequest(request, std::move(onResult), asCodeCallback(std::move(onError)));
    } catch (const std::runtime_error& error) {
        VLOG_ERROR("Was not able to get url: %s", error.what());
        // Callers must handle the exception themselves, unlike those of uploadItemToServer, which
        // turns it into an answer.
        throw;
    }
}

void HttpHandler::handleUploadItemRequest(const UploadItemReqPtr& item) {
    uploadItemToServer(item, nullptr, nullptr);
}

void HttpHandler::uploadItemToServer(const UploadItemReqPtr& item, DoneCallback onDone,
                                     ErrorCallback onError) {
    try {
        const std::shared_ptr<HttpRequest> request = makeUploadRequest(*item, uploadUrl(*item));
        // With no URL or nothing to send, the answer is given on the calling thread, before this
        // method returns.
        if (!request) {
            finish(eventSender_, item, onError, kNoUploadRequest);
            return;
        }
        provider_->addCredentials(request);
        if (!item->getIdentifier().empty()) {
            request->addHeader("identifier", SecureString(item->getIdentifier()));
        }
        // Runs after this method has returned, outside its try block: an exception from onDone or
        // onError reaches the client's task, which ends the process.
        auto onResponse = [eventSender = eventSender_, item, onDone,
                           onError](const std::shared_ptr<HttpResponse>& response) {
            // A status such as 503 is passed to onError unchanged. It cannot be confused with the
            // other codes: failures of the attempt use 1 to 4 and kNoUploadRequest is -2.
            if (response->getStatus() != kHttpStatusOk) {
                finish(eventSender, item, onError, response->getStatus());
            } else if (onDone) {
                onDone();
            } else {
                eventSender->sendEvent(std::make_shared<UploadItemResp>(
                    item, true, LogUploadHandler::makeCallLogReport(response->getBodyAsString())));
            }
        };
        auto onFailure = [eventSender = eventSender_, item, onError](HttpError error) {
            finish(eventSender, item, onError, static_cast<int>(error));
        };
        client_->addRequest(request, std::move(onResponse), std::move(onFailure));
    } catch (const std::runtime_error& error) {
        // The upload's caller waits for an answer (the application for its request, the
        // log uploads and migration for a callback): it gets one, as for any upload that
        // could not be made.
        VLOG_ERROR("Error while handling uploadItemReq: %s", error.what());
        finish(eventSender_, item, onError, kNoUploadRequest);
    }
}

std::string HttpHandler::uploadUrl(const UploadItemReq& item) const {
    const std::shared_ptr<HttpRequest> request = provider_->createRequest(item.getEndpoint());
    const std::vector<std::string> urls = request ? request->getUrls() : std::vector<std::string>();
    if (urls.empty()) {
        VLOG_WARNING("No endpoint found for %s", item.getEndpoint().c_str());
        return "";
    }
    return item.getPath().empty() ? urls.back() : urls.back() + "/" + item.getPath();
}

std::shared_ptr<HttpRequest> HttpHandler::makeUploadRequest(const UploadItemReq& item,
                                                            const std::string& url) {
    if (url.empty()) {
        return nullptr;
    }
    // Data wins over the form, which is not looked at when both are set.
    if (!item.getData().empty()) {
        return std::make_shared<HttpRequest>(url, item.getData(), "application/binary");
    }
    const UploadItemReq::FormValues form = item.getFormValues();
    // One existing file is enough for the whole form to be passed on, entries of missing files
    // included.
    return hasExistingFile(form) ? std::make_shared<HttpRequest>(url, form) : nullptr;
}

void HttpHandler::finish(const std::shared_ptr<EventSender>& eventSender, const UploadItemReqPtr& item,
                         const ErrorCallback& onError, int code) {
    if (onError) {
        onError(code);
    } else {
        eventSender->sendEvent(std::make_shared<UploadItemResp>(item, false));
    }
}

} // namespace vantorel
