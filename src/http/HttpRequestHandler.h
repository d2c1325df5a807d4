#pragma once

#include "http/HttpError.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/HttpTlsConfig.h"
#include "http/ResponseHandler.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vantorel {

// The HTTP engine of one request: the retry and fail-over policy over the attempts that
// a subclass carries out. Each URL gets 1 + retries attempts (one more at once after a
// socket-level handshake failure); a transport failure moves on to the next URL and
// remembers the failed host, an answer of the server ends the request.
class HttpRequestHandler {
public:
    using BytesCallback = std::function<void(const SecureBytes& body)>;
    using FileCallback = std::function<void(const std::string& filePath)>;
    using FormCallback = std::function<void(const HttpRequest::FormValues& formValues)>;
    using HeaderCallback = std::function<void(const std::string& name, const SecureString& value)>;

    explicit HttpRequestHandler(const HttpTlsConfig& tlsConfig);
    virtual ~HttpRequestHandler() = default;

    HttpRequestHandler(const HttpRequestHandler&) = delete;
    HttpRequestHandler& operator=(const HttpRequestHandler&) = delete;

    // Runs the request on the calling thread: the server's last answer, or a failure
    // response with the code of the last attempt.
    std::shared_ptr<HttpResponse> execute(const std::shared_ptr<HttpRequest>& request);
    // Final: ends the running attempt and every later one, retries and fail-overs
    // included; the request fails with code 4. Called from other threads, before or
    // while execute runs.
    void stopRunning();
    bool isStopped() const { return stopped_; }

    // "GET", "POST", "PUT", "DELETE", or "" for any other number.
    static std::string getMethodName(int method);

protected:
    // One attempt at one URL (query string included).
    virtual HttpError executeUrl(const std::string& method, const std::string& url) = 0;
    // Ends the exchange under way, if any; stopRunning has set the stop flag before.
    virtual void stopExchange() {}

    const HttpTlsConfig& getTlsConfig() const { return tlsConfig_; }

    // The current request's headers, in name order.
    void forEachHeader(const HeaderCallback& callback) const;
    // Nothing for GET; else exactly one: the file, else the form, else the bytes.
    void provideBody(const BytesCallback& bytes, const FileCallback& file, const FormCallback& form) const;

    void onHeaderLine(const std::string& line) { responseHandler_->onHeader(line); }
    void onBody(const unsigned char* data, std::size_t size) { responseHandler_->onBody(data, size); }
    // The whole body at once, taken over without a copy.
    void onBody(SecureBytes&& body) { responseHandler_->setBody(std::move(body)); }
    // Of the current request.
    const HttpRequest::Limits& getLimits() const { return currentRequest_->getLimits(); }
    void onFinish(int status) { responseHandler_->onFinish(status); }

private:
    HttpError attempt(const std::string& method, const std::string& url);

    std::shared_ptr<ResponseHandler> responseHandler_;
    HttpTlsConfig tlsConfig_;
    std::shared_ptr<HttpRequest> currentRequest_;
    std::atomic<bool> stopped_{false};
};

} // namespace vantorel
