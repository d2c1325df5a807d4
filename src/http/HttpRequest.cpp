/*
 * Holds what a request consists of, namely its candidate URLs, method, headers, query parameters
 * and body, file or form, and sends nothing itself. The requests share one piece of state, the
 * failing host, which setFailingUrl records for the whole process. getUrls reads it on each call,
 * so a host recorded after a request was made still changes the order of that request's URLs.
 * Callers that need a single URL take the last of the list.
 */
#include "http/HttpRequest.h"

#include "http/HttpMethod.h"
#include "http/HttpUrl.h"
#include "misc/Helper.h"
#include "misc/log.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

namespace vantorel {

namespace {

// Every HTTP task sorts by the failing host; the task that fails over and the thread
// that returns the engine to the foreground write it.
std::mutex failingHostMutex;
// Empty while no host is marked as failing. Access it only under failingHostMutex.
std::string failingHost;

bool isUnreserved(unsigned char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '.' ||
           character == '_' || character == '~';
}

// Query parameters carry credentials, versions and time stamps; "&", "=", "#" or a blank
// inside one must not change how the server splits the query.
template <typename Text> void appendPercentEncoded(std::string& out, const Text& text) {
    for (const char byte : text) {
        // A plain char may be signed: the byte 0xE9 would then be widened to a negative int and
        // printed as FFFFFFE9 instead of E9.
        const auto character = static_cast<unsigned char>(byte);
        if (isUnreserved(character)) {
            out += byte;
        } else {
            // Room for the percent sign, two hex digits and the terminating NUL; a blank becomes
            // "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", character);
            out += escaped;
        }
    }
}

} // namespace

HttpRequest::HttpRequest(const std::vector<std::string>& urls, int method) : urls_(urls), method_(method) {}

HttpRequest::HttpRequest(int method, const std::string& url)
    : HttpRequest(std::vector<std::string>{url}, method) {}

HttpRequest::HttpRequest(const std::string& url) : HttpRequest(HttpMethodGet, url) {}

HttpRequest::HttpRequest(const std::vector<std::string>& urls) : HttpRequest(urls, HttpMethodGet) {}

HttpRequest::HttpRequest(const std::string& url, const SecureBytes& body, const std::string& contentType)
    : HttpRequest(HttpMethodPost, url) {
    body_ = body;
    addHeader("Content-Type", contentType);
}

HttpRequest::HttpRequest(const std::string& url, const std::string& filePath)
    : HttpRequest(HttpMethodPost, url) {
    filePath_ = filePath;
    addHeader("Content-Type", "application/binary");
}

HttpRequest::HttpRequest(const std::string& url, const FormValues& formValues)
    : HttpRequest(HttpMethodPost, url) {
    formValues_ = formValues;
}

HttpRequest::HttpRequest(const std::string& url, const std::map<std::string, SecureString>& formData)
    : HttpRequest(HttpMethodPost, url) {
    for (const auto& [name, value] : formData) {
        formValues_.emplace(name, PostFormValue(value));
    }
}

HttpRequest::~HttpRequest() {
    VLOG(1, "~HttpRequest: %s", urls_.empty() ? "" : getUrlForLog(urls_.front()).c_str());
}

void HttpRequest::addHeader(const std::string& name, const SecureString& value) {
    headers_.emplace(name, value);
}

void HttpRequest::addHeaders(const Headers& headers) {
    for (const auto& [name, value] : headers) {
        addHeader(name, value);
    }
}

void HttpRequest::addParameter(const std::string& name, const SecureString& value) {
    // Parameters keep the order in which they were added, and a repeated name appears in the query
    // once for each call.
    parameters_.emplace_back(name, value);
}

void HttpRequest::setBody(const std::string& text, const std::string& contentType) {
    body_.assign(text.begin(), text.end());
    addHeader("Content-Type", contentType);
}

std::vector<std::string> HttpRequest::getUrls() const {
    // One copy serves the whole sort. If the comparison read the shared host each time, another
    // thread could change it midway and make the order inconsistent, which std::sort does not
    // allow.
    const std::string host = getFailingHost();
    std::vector<std::string> sorted = urls_;
    const auto onFailingHost = [&host](const std::string& url) {
        return !host.empty() && url.find(host) != std::string::npos;
    };
    // URLs on the failing host come first, and within each group the order is descending, so the
    // preferred URL is at the back. For hosts a, b and c with a failing, the result is a, c, b;
    // with none failing it is c, b, a.
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        const bool aFailing = onFailingHost(a);
        const bool bFailing = onFailingHost(b);
        if (aFailing != bFailing) {
            return aFailing;
        }
        return a > b;
    });
    return sorted;
}

std::string HttpRequest::getQueryString() const {
    std::string query;
    for (const auto& [name, value] : parameters_) {
        // The first pair finds the query empty and gets "?", later ones "&": v=1.0 and t="a b"
        // give "?v=1.0&t=a%20b". Without parameters the result is empty, with no lone "?".
        query += query.empty() ? '?' : '&';
        appendPercentEncoded(query, name);
        query += '=';
        appendPercentEncoded(query, value);
    }
    return query;
}

void HttpRequest::setFailingUrl(const std::string& url) {
    VLOG(1, "Failing url: %s", getUrlForLog(url).c_str());
    std::string host;
    try {
        host = std::get<0>(Helper::parseUrl(url));
    } catch (const std::exception& error) {
        // Only a URL whose port is no number gets here; its attempt never reached a host.
        VLOG_WARNING("Failing url not parsed: %s", error.what());
        // A host recorded earlier stays marked as failing.
        return;
    }
    {
        std::lock_guard<std::mutex> lock(failingHostMutex);
        failingHost = host;
    }
    VLOG(1, "Failing host: %s", host.c_str());
}

void HttpRequest::clearFailingHost() {
    std::lock_guard<std::mutex> lock(failingHostMutex);
    failingHost.clear();
}

std::string HttpRequest::getFailingHost() {
    std::lock_guard<std::mutex> lock(failingHostMutex);
    // The copy is made while the lock is held, so callers can use it without the mutex.
    return failingHost;
}

} // namespace vantorel
