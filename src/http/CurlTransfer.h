#pragma once

#include "communication-sdk/SecureString.h"
#include "http/CurlTlsContext.h"
#include "http/HttpTlsConfig.h"
#include "http/HttpUrl.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

// One attempt of one request over curl: a fresh connection (IPv4 only, TLS with the
// given settings, no proxy, HTTP/1.1), the
// request's headers and body as given, the answer collected. Only the headers that
// HTTP/1.1 itself needs are added (Host, Content-Length).
class CurlTransfer {
public:
    struct Timeouts {
        std::chrono::milliseconds connect; // TCP connect and TLS handshake
        std::chrono::seconds lowSpeed;     // ends a transfer that moved no byte for this long
    };
    // Microseconds from the start of the transfer.
    struct Timings {
        std::int64_t connected = 0;
        std::int64_t handshakeDone = 0; // equals connected without TLS
        std::int64_t total = 0;
    };
    using Header = std::pair<std::string, std::string>;

    // Every transfer made afterwards uses them.
    static void setTimeouts(const Timeouts& timeouts);
    static Timeouts getTimeouts();

    // Throws std::runtime_error when the TLS settings cannot be used (nothing has gone
    // over the network then), std::invalid_argument for an empty method or a URL whose
    // scheme is neither "https" nor "wss".
    CurlTransfer(const HttpUrl& url, const std::string& method, const HttpTlsConfig& tlsConfig);
    ~CurlTransfer();

    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Replaces a header of the same name. Throws std::invalid_argument, before anything is
    // sent, for CR, LF or NUL in the name or the value, and for an empty name or one with a colon.
    void setHeader(const std::string& name, const SecureString& value);
    void setBody(SecureBytes body);
    // The answer's body may hold at most maxBodyBytes (a longer one ends the transfer as a
    // failure, a declared length beyond it before the body is read); the whole transfer
    // ends as a failure at the deadline.
    void setLimits(std::size_t maxBodyBytes, std::chrono::milliseconds deadline);

    // Runs the exchange on the calling thread until the answer is complete. A TLS
    // failure throws TlsHandshakeError, every other failure std::runtime_error.
    void perform();
    // Ends a running perform from another thread; it then throws.
    void stop();

    long getStatus() const;
    const SecureBytes& getBody() const { return body_; }
    // Hands the body over without a copy; the transfer holds none afterwards.
    SecureBytes takeBody() { return std::move(body_); }
    // The final answer's header fields, in the order received.
    const std::vector<Header>& getHeaders() const { return responseHeaders_; }
    Timings getTimings() const;

private:
    void configure(const HttpUrl& url);
    void setRequestHeaders();
    void run();
    [[noreturn]] void raise(CURLcode code) const;
    template <typename Value> void set(CURLoption option, Value value);

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self);

    std::unique_ptr<CurlTlsContext> tls_;
    std::string method_;
    std::string url_;
    std::map<std::string, SecureString> headers_;
    std::vector<SecureString> headerLines_;
    std::vector<curl_slist> headerList_;
    SecureBytes requestBody_;
    SecureBytes body_;
    std::vector<Header> responseHeaders_;
    std::array<char, CURL_ERROR_SIZE> errorText_{};
    std::atomic<bool> stopped_{false};
    std::size_t maxBody_ = SIZE_MAX;
    bool bodyTooLong_ = false;
    // curl's handle types are both void, so each gets its own deleter.
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi_{nullptr, &curl_multi_cleanup};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_{nullptr, &curl_easy_cleanup};
    bool added_ = false;
};

} // namespace vantorel
