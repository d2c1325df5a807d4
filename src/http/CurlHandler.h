#pragma once

#include "http/CurlTransfer.h"
#include "http/HttpRequestHandler.h"

#include <mutex>
#include <string>

namespace vantorel {

// The HTTP engine over curl: each attempt is a CurlTransfer of its own, built from the
// current request's headers and body, whose answer goes to the response collector.
class CurlHandler : public HttpRequestHandler {
public:
    explicit CurlHandler(const HttpTlsConfig& tlsConfig);

    // Of the last attempt that reached the exchange.
    CurlTransfer::Timings getLastTimings() const;

protected:
    HttpError executeUrl(const std::string& method, const std::string& url) override;
    // The exchange under way, if any, then fails with code 4.
    void stopExchange() override;

private:
    void fillRequest(CurlTransfer& transfer) const;
    void exchange(CurlTransfer& transfer);
    void deliver(CurlTransfer& transfer, const std::string& method, const std::string& url,
                 double seconds);

    mutable std::mutex mutex_;
    CurlTransfer* running_ = nullptr; // set only while an exchange is under way
    CurlTransfer::Timings lastTimings_;
};

} // namespace vantorel
