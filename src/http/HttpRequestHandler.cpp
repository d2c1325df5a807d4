/*
 * Works through the request's URLs from the back of their list, repeating attempts at each, until
 * an answer, a stop or the last URL ends the loop. The subclass carries out each exchange: it can
 * read the current request through forEachHeader and provideBody, and feeds the answer into the
 * one ResponseHandler that all attempts share. An executeUrl that returns HttpErrorNone must have
 * called onFinish before, because execute then reads the response's status. The stop flag is never
 * cleared, so a stopped handler stays stopped.
 */
#include "http/HttpRequestHandler.h"

#include "http/HttpMethod.h"
#include "http/HttpResponse.h"
#include "misc/log.h"

#include <exception>

namespace vantorel {

HttpRequestHandler::HttpRequestHandler(const HttpTlsConfig& tlsConfig)
    : responseHandler_(std::make_shared<ResponseHandler>()), tlsConfig_(tlsConfig) {}

std::string HttpRequestHandler::getMethodName(int method) {
    switch (method) {
    case HttpMethodGet:
        return "GET";
    case HttpMethodPost:
        return "POST";
    case HttpMethodPut:
        return "PUT";
    case HttpMethodDelete:
        return "DELETE";
    default:
        return "";
    }
}

std::shared_ptr<HttpResponse> HttpRequestHandler::execute(const std::shared_ptr<HttpRequest>& request) {
    currentRequest_ = request;
    HttpError code = HttpErrorRequestFailed;
    bool failed = true;
    std::vector<std::string> urls = request->getUrls();
    const std::string method = getMethodName(request->getMethod());
    const int retries = request->getRetries();
    try {
        while (!urls.empty()) {
            const std::string url = urls.back() + request->getQueryString();
            urls.pop_back();
            for (int i = 0;; ++i) {
                code = attempt(method, url);
                failed = code != HttpErrorNone;
                // Any status but 200 is retried just like a transport failure. With retries 2, i
                // takes the values 0, 1 and 2, so a URL gets three attempts.
                const bool succeeded = !failed && responseHandler_->getResponse()->getStatus() == kHttpStatusOk;
                if (succeeded || i >= retries || stopped_) {
                    break;
                }
                VLOG_WARNING("We try again... retry %d of %d", i + 1, retries);
            }
            // An answer such as 404 ends the request here, without a fail-over. The last URL
            // leaves here too, so its host is not remembered as failing.
            if (!failed || urls.empty() || stopped_) {
                break;
            }
            request->setFailingUrl(url);
            VLOG(1, "Trying failover on other server...");
        }
    } catch (const std::exception& error) {
        // Settings that cannot be applied (a client certificate that is no certificate)
        // fail every attempt alike: the request ends here, no server is blamed for it.
        VLOG_ERROR("Request could not be set up: %s", error.what());
        return std::make_shared<HttpResponse>(HttpErrorRequestFailed);
    }
    if (failed) {
        return std::make_shared<HttpResponse>(code);
    }
    return responseHandler_->getResponse();
}

void HttpRequestHandler::stopRunning() {
    // The flag goes first: an attempt that stopExchange breaks off then finds it set and is not
    // repeated.
    stopped_ = true;
    stopExchange();
}

HttpError HttpRequestHandler::attempt(const std::string& method, const std::string& url) {
    if (stopped_) {
        VLOG(1, "The request was stopped: no further attempt");
        return HttpErrorRequestFailed;
    }
    responseHandler_->clearBody();
    const HttpError code = executeUrl(method, url);
    // The repeat below is not counted by the loop in execute: with retries 0 a URL can still see
    // two exchanges.
    if (code != HttpErrorHandshakeFailed || stopped_) {
        return code;
    }
    responseHandler_->clearBody();
    return executeUrl(method, url);
}

void HttpRequestHandler::forEachHeader(const HeaderCallback& callback) const {
    for (const auto& [name, value] : currentRequest_->getHeaders()) {
        callback(name, value);
    }
}

void HttpRequestHandler::provideBody(const BytesCallback& bytes, const FileCallback& file,
                                     const FormCallback& form) const {
    if (currentRequest_->getMethod() == HttpMethodGet) {
        return;
    }
    if (!currentRequest_->getFilePath().empty()) {
        file(currentRequest_->getFilePath());
        return;
    }
    HttpRequest::FormValues formValues = currentRequest_->getFormValues();
    if (!formValues.empty()) {
        form(formValues);
        return;
    }
    bytes(currentRequest_->getBody());
}

} // namespace vantorel
