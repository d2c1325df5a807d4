/*
 * Carries out one HTTPS request with a curl easy handle driven through a multi handle, so that
 * another thread can end it. The constructor fixes URL, TLS and connection options; the caller
 * then sets headers, body and limits, calls perform once and reads the answer. curl keeps raw
 * pointers to errorText_, tls_, requestBody_ and the header lines, which must stay in place until
 * the transfer ends. onHeader and onData collect the answer on the thread inside perform, and
 * raise turns a curl failure into an exception.
 */
#include "http/CurlTransfer.h"

#include "http/CurlLogger.h"
#include "http/CurlSingleton.h"
#include "http/TlsHandshakeError.h"
#include "misc/Helper.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vantorel {

namespace {

// Shared by all transfers and read in configure, so setTimeouts affects transfers made later, not
// one under way.
std::atomic<long> connectTimeoutMs{30000};
std::atomic<long> lowSpeedSeconds{60};

constexpr long kLowSpeedBytesPerSecond = 1;
constexpr int kPollMs = 1000;
// The TLS library's error category of a protocol or certificate failure.
constexpr int kTlsProtocolFailure = 1;
constexpr const char* kHttpStatusLineStart = "HTTP/";
// Headers curl adds unless told otherwise; the requests send only what they hold.
constexpr std::array<const char*, 3> kSuppressedHeaders = {"Accept", "Expect", "Content-Type"};

void check(CURLMcode code, const char* call) {
    if (code != CURLM_OK) {
        throw std::runtime_error(std::string(call) + "(): " + curl_multi_strerror(code));
    }
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

} // namespace

void CurlTransfer::setTimeouts(const Timeouts& timeouts) {
    connectTimeoutMs = static_cast<long>(timeouts.connect.count());
    lowSpeedSeconds = static_cast<long>(timeouts.lowSpeed.count());
}

CurlTransfer::Timeouts CurlTransfer::getTimeouts() {
    return {std::chrono::milliseconds(connectTimeoutMs.load()), std::chrono::seconds(lowSpeedSeconds.load())};
}

CurlTransfer::CurlTransfer(const HttpUrl& url, const std::string& method, const HttpTlsConfig& tlsConfig)
    : method_(method) {
    if (method.empty()) {
        throw std::invalid_argument("No request method");
    }
    // configure writes https whatever the scheme was, so a plain URL would otherwise turn into a
    // TLS one unnoticed.
    if (!url.usesTls()) {
        throw std::invalid_argument("Only TLS URLs are fetched");
    }
    CurlSingleton::instance();
    tls_ = std::make_unique<CurlTlsContext>(tlsConfig);
    multi_.reset(curl_multi_init());
    easy_.reset(curl_easy_init());
    if (!multi_ || !easy_) {
        throw std::runtime_error("curl handles could not be made");
    }
    configure(url);
}

// An easy handle has to leave its multi handle before either is cleaned up; the members are
// released only after this body.
CurlTransfer::~CurlTransfer() {
    if (added_) {
        curl_multi_remove_handle(multi_.get(), easy_.get());
    }
}

// curl_easy_setopt is variadic and converts nothing, so callers must pass the exact type an option
// reads: hence 1L, the casts to curl_off_t and the typed null pointers.
template <typename Value> void CurlTransfer::set(CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(easy_.get(), option, value);
    if (code != CURLE_OK) {
        throw std::runtime_error(std::string("curl_easy_setopt(): ") + curl_easy_strerror(code));
    }
}

void CurlTransfer::configure(const HttpUrl& url) {
    url_ = "https://" + url.host + ":" +
           std::to_string(getUrlPort(url)) + "/" + url.getPathWithQuery();
    set(CURLOPT_URL, url_.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    set(CURLOPT_PROXY, ""); // not even one named in the environment
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
    set(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds.load());
    set(CURLOPT_ERRORBUFFER, errorText_.data());
    set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onData);
    set(CURLOPT_WRITEDATA, this);
    if (CurlLogger::isWanted()) {
        set(CURLOPT_DEBUGFUNCTION, &CurlLogger::log);
        set(CURLOPT_VERBOSE, 1L);
    }
    // POST needs no option here, because CURLOPT_POSTFIELDS in perform selects it. For other
    // methods CUSTOMREQUEST only replaces the word in the request line; a DELETE is still sent
    // like a POST.
    if (method_ == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (method_ != "POST") {
        set(CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // No trust store of the system: the roots come from the settings alone.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    set(CURLOPT_SSL_ENABLE_ALPN, 0L);
    set(CURLOPT_SSL_CTX_FUNCTION, &CurlTlsContext::configure);
    set(CURLOPT_SSL_CTX_DATA, tls_.get());
}

void CurlTransfer::setHeader(const std::string& name, const SecureString& value) {
    // A line break would add headers of the caller's choosing, a NUL would cut the line short.
    const auto breaksTheLine = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    if (name.empty() || name.find(':') != std::string::npos || std::ranges::any_of(name, breaksTheLine) ||
        std::ranges::any_of(value, breaksTheLine)) {
        throw std::invalid_argument(
            "[CurlTransfer]: Error. A header holds a line break or NUL, or its name is empty or has a colon");
    }
    headers_.insert_or_assign(name, value);
}

void CurlTransfer::setBody(SecureBytes body) {
    requestBody_ = std::move(body);
}

void CurlTransfer::setLimits(std::size_t maxBodyBytes, std::chrono::milliseconds deadline) {
    maxBody_ = maxBodyBytes;
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
}

void CurlTransfer::setRequestHeaders() {
    const auto has = [this](const char* name) {
        for (const auto& header : headers_) {
            if (Helper::equalsIgnoreCase(header.first, name)) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [name, value] : headers_) {
        // curl takes "Name:" as "do not send"; "Name;" sends the header without a value.
        SecureString line(name + (value.empty() ? ";" : ": "));
        line.append(value);
        headerLines_.push_back(std::move(line));
    }
    // Without these entries curl would label a body as application/x-www-form-urlencoded and could
    // hold back a large one behind Expect: 100-continue.
    for (const char* name : kSuppressedHeaders) {
        if (!has(name)) {
            headerLines_.emplace_back(std::string(name) + ":");
        }
    }
    // The list points into the secure lines, so curl gets no copy of its own to free.
    headerList_.resize(headerLines_.size());
    // Linked only after headerLines_ has stopped growing, since a reallocation would leave the
    // data pointers dangling. With four lines, entries 0 to 2 point to their successor and entry 3
    // to null.
    for (std::size_t i = 0; i < headerLines_.size(); ++i) {
        headerList_[i].data = headerLines_[i].data();
        headerList_[i].next = i + 1 < headerList_.size() ? &headerList_[i + 1] : nullptr;
    }
    set(CURLOPT_HTTPHEADER, headerList_.data());
}

void CurlTransfer::perform() {
    setRequestHeaders();
    if (method_ != "GET") {
        // With a null pointer curl would ask its read callback for the body, so an empty one
        // points at this byte and has size 0. Static, because curl reads through the pointer only
        // in run, after this block.
        static const char noBytes = '\0';
        const char* data =
            requestBody_.empty() ? &noBytes : reinterpret_cast<const char*>(requestBody_.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
        set(CURLOPT_POSTFIELDS, data);
    }
    run();
}

void CurlTransfer::run() {
    check(curl_multi_add_handle(multi_.get(), easy_.get()), "curl_multi_add_handle");
    added_ = true;
    int running = 1;
    while (running != 0) {
        // Tested before each step: a stop during the poll wakes it and leads back here. If the
        // last perform finishes the transfer first, its result stands.
        if (stopped_) {
            throw std::runtime_error("[CurlTransfer]: Error. The transfer was stopped");
        }
        check(curl_multi_perform(multi_.get(), &running), "curl_multi_perform");
        if (running != 0) {
            check(curl_multi_poll(multi_.get(), nullptr, 0, kPollMs, nullptr), "curl_multi_poll");
        }
    }
    int queued = 0;
    // curl_multi_perform returns only faults of the multi handle; the transfer's own result comes
    // as a message. A missing message counts as a failure.
    const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued);
    const CURLcode result =
        message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
    if (result != CURLE_OK) {
        raise(result);
    }
}

void CurlTransfer::stop() {
    // Set before the wakeup: a poll woken first could find the flag still false and wait again for
    // up to kPollMs.
    stopped_ = true;
    curl_multi_wakeup(multi_.get());
}

void CurlTransfer::raise(CURLcode code) const {
    // Tested first, because an overlong body stopped by onData reaches this point as a mere write
    // error.
    if (bodyTooLong_ || code == CURLE_FILESIZE_EXCEEDED) {
        throw std::runtime_error("[CurlTransfer]: Error. The answer is longer than " + std::to_string(maxBody_) +
                                 " bytes");
    }
    const std::string detail = errorText_[0] != '\0' ? errorText_.data() : curl_easy_strerror(code);
    // Only the server's own word revokes the device; a server that cannot be verified
    // (another CA, expired, wrong name, old protocol) is a failed handshake, nothing more.
    if (tls_->certificateRevoked()) {
        throw TlsHandshakeError(kTlsProtocolFailure, "[CurlTransfer]: Client certificate revoked", true);
    }
    int category = tls_->handshakeFailure();
    // The server's name is checked once the handshake is done; it fails the same way as
    // a certificate that does not verify.
    if (category == 0 && code == CURLE_PEER_FAILED_VERIFICATION) {
        category = kTlsProtocolFailure;
    }
    // A wrong host name arrives with category 0 and becomes 1 above; a connect timeout keeps 0 and
    // ends in the plain runtime_error below.
    if (category != 0) {
        throw TlsHandshakeError(category, "[CurlTransfer]: Error. SSL Handshake failed: " + detail, false);
    }
    throw std::runtime_error("[CurlTransfer]: " + detail);
}

long CurlTransfer::getStatus() const {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

CurlTransfer::Timings CurlTransfer::getTimings() const {
    // Microseconds, each counted from the start of the transfer: with 20000, 70000 and 90000 the
    // TLS handshake took 50000.
    curl_off_t connected = 0;
    curl_off_t handshakeDone = 0;
    curl_off_t total = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(easy_.get(), CURLINFO_APPCONNECT_TIME_T, &handshakeDone);
    curl_easy_getinfo(easy_.get(), CURLINFO_TOTAL_TIME_T, &total);
    return {connected, handshakeDone, total};
}

// Called once for each header line, the blank last one included, which has no colon and is
// dropped. A return value other than the given length would end the transfer.
std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::string line(data, size * count);
    if (line.rfind(kHttpStatusLineStart, 0) == 0) {
        // A new answer begins (after an interim one such as 100 Continue).
        transfer->responseHeaders_.clear();
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        transfer->responseHeaders_.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    }
    return size * count;
}

std::size_t CurlTransfer::onData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    SecureBytes& body = transfer->body_;
    const std::size_t length = size * count;
    // A subtraction, because body.size() + length could overflow; the stored body never exceeds
    // maxBody_, so the difference cannot wrap. With a limit of 100 and 80 stored, 20 more bytes
    // pass and 21 do not.
    if (length > transfer->maxBody_ - body.size()) {
        transfer->bodyTooLong_ = true;
        return 0; // curl ends the transfer with a write error
    }
    if (body.empty()) {
        // One allocation for a declared length: a growing body would be copied on the way.
        curl_off_t declared = -1;
        curl_easy_getinfo(transfer->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        // The length is -1 when unknown, and one above the limit reserves nothing, so a header
        // cannot cause a larger allocation.
        if (declared > 0 && static_cast<std::size_t>(declared) <= transfer->maxBody_) {
            body.reserve(static_cast<std::size_t>(declared));
        }
    }
    body.insert(body.end(), data, data + length);
    return length;
}

} // namespace vantorel
