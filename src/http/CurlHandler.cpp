/*
 * Runs one HTTP attempt from a URL string to a delivered answer. executeUrl checks the URL, builds
 * a CurlTransfer and takes it through fillRequest, exchange and deliver in that order. During
 * exchange, running_ points at that transfer, which lets stopExchange reach it from another
 * thread. mutex_ guards the pointer and the saved timings; it is not held during the network wait,
 * because a stop could then not get in.
 */
#include "http/CurlHandler.h"

#include "http/CurlSingleton.h"
#include "http/HttpResponse.h"
#include "http/HttpUrl.h"
#include "http/MultipartForm.h"
#include "http/RequestBody.h"
#include "misc/log.h"

#include <chrono>
#include <stdexcept>

namespace vantorel {

namespace {
constexpr const char* kContentType = "Content-Type";
} // namespace

CurlHandler::CurlHandler(const HttpTlsConfig& tlsConfig) : HttpRequestHandler(tlsConfig) {
    CurlSingleton::instance();
}

HttpError CurlHandler::executeUrl(const std::string& method, const std::string& url) {
    VLOG(1, "CurlHandler::executeMethod(%s, %s)", method.c_str(), getUrlForLog(url).c_str());
    const std::optional<HttpUrl> parsed = HttpUrl::parse(url);
    if (!parsed) {
        VLOG(1, "Url: '%s' is not valid", getUrlForLog(url).c_str());
        return HttpErrorInvalidUrl;
    }
    // The organisation's services speak TLS only: a plain URL would enrol the device from
    // an unauthenticated server and send the credentials in the clear.
    if (!parsed->usesTls()) {
        VLOG_ERROR("Url: '%s' is refused: only https and wss are used", getUrlForLog(url).c_str());
        return HttpErrorInvalidUrl;
    }
    // Settings that cannot be used throw from here on to the caller, unclassified.
    CurlTransfer transfer(*parsed, method, getTlsConfig());
    // Only runtime errors become an HttpError; the std::invalid_argument that setHeader throws for
    // a line break is a logic_error and passes through. A finished exchange returns HttpErrorNone
    // whatever its status, so a 404 is reported through onFinish alone.
    try {
        fillRequest(transfer);
        const HttpRequest::Limits& limits = getLimits();
        transfer.setLimits(limits.maxResponseBytes, limits.deadline);
        const auto start = std::chrono::steady_clock::now();
        exchange(transfer);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        deliver(transfer, method, url, elapsed.count());
        return HttpErrorNone;
    } catch (const std::runtime_error& error) {
        return classifyHttpException(error);
    }
}

void CurlHandler::fillRequest(CurlTransfer& transfer) const {
    // Headers go in before the body, so that the form's Content-Type, which names the boundary
    // used in its bytes, replaces one set here.
    forEachHeader(
        [&transfer](const std::string& name, const SecureString& value) { transfer.setHeader(name, value); });
    provideBody([&transfer](const SecureBytes& bytes) { transfer.setBody(bytes); },
                [&transfer](const std::string& filePath) {
                    transfer.setBody(RequestBody::readFile(filePath).value_or(SecureBytes()));
                },
                [&transfer](const HttpRequest::FormValues& values) {
                    RequestBody body = MultipartForm::build(values, MultipartForm::makeBoundary());
                    transfer.setHeader(kContentType, body.contentType);
                    transfer.setBody(std::move(body.bytes));
                });
}

void CurlHandler::exchange(CurlTransfer& transfer) {
    // Publishes the transfer for the length of this scope. The destructor also runs when perform
    // throws, so a failed exchange still leaves its timings and no pointer to a dead transfer.
    struct Running {
        CurlHandler& handler;
        Running(CurlHandler& owner, CurlTransfer& current) : handler(owner) {
            std::lock_guard<std::mutex> lock(handler.mutex_);
            handler.running_ = &current;
        }
        ~Running() {
            std::lock_guard<std::mutex> lock(handler.mutex_);
            handler.lastTimings_ = handler.running_->getTimings();
            handler.running_ = nullptr;
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(*this, transfer);
    // A stop that came before the transfer was registered found nothing to end.
    if (isStopped()) {
        // Same type and text as the error from CurlTransfer::run, so a stop before the transfer
        // looks like one during it.
        throw std::runtime_error("[CurlTransfer]: Error. The transfer was stopped");
    }
    transfer.perform();
}

void CurlHandler::deliver(CurlTransfer& transfer, const std::string& method, const std::string& url,
                          double seconds) {
    // Status and size are read before onBody, which is given the body by move; onFinish comes
    // last, after headers and body.
    const int status = static_cast<int>(transfer.getStatus());
    SecureBytes body = transfer.takeBody();
    for (const auto& [name, value] : transfer.getHeaders()) {
        onHeaderLine(name + ": " + value);
    }
    VLOG(1, "Curl returned %d for (%s, %s) in %.1f secs, size=%zu", status, method.c_str(), getUrlForLog(url).c_str(),
         seconds, body.size());
    if (status != kHttpStatusOk && !body.empty()) {
        VLOG(1, "Response data: %.*s", static_cast<int>(body.size()),
             reinterpret_cast<const char*>(body.data()));
    }
    onBody(std::move(body));
    onFinish(status);
}

void CurlHandler::stopExchange() {
    VLOG(1, "CurlHandler::stopRunning");
    // The lock keeps the transfer alive during stop(): the destructor of Running needs the same
    // mutex before exchange can return.
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ != nullptr) {
        running_->stop();
    }
}

CurlTransfer::Timings CurlHandler::getLastTimings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastTimings_;
}

} // namespace vantorel
