#pragma once

#include "communication-sdk/PostFormValue.h"
#include "communication-sdk/SecureString.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

// One HTTPS call to the organisation's servers: the same resource at alternative URLs,
// the method, query parameters, headers and one kind of body (bytes, a file's content
// or a multipart form), and how many extra attempts each URL gets.
//
// Beside the requests, the class keeps the process-wide failing host: the host of the
// last URL given up for a fail-over, whose URLs every later request tries last.
class HttpRequest {
public:
    using Headers = std::map<std::string, SecureString>;
    using FormValues = std::map<std::string, PostFormValue>;
    using Parameters = std::vector<std::pair<std::string, SecureString>>;
    // What one attempt may take: an answer body of at most maxResponseBytes, and the whole
    // exchange (connect, send, answer) within the deadline. A hostile or broken server can
    // then neither fill the memory nor hold the request for ever.
    struct Limits {
        std::size_t maxResponseBytes;
        std::chrono::milliseconds deadline;
    };
    // Images, files and data images.
    static constexpr Limits kDefaultLimits{std::size_t{64} << 20, std::chrono::minutes(10)};
    // Key shares, time stamps, invitations and other short JSON or text answers.
    static constexpr Limits kSmallAnswerLimits{std::size_t{64} << 10, std::chrono::seconds(60)};

    HttpRequest(const std::vector<std::string>& urls, int method);
    HttpRequest(int method, const std::string& url);
    // GET requests.
    explicit HttpRequest(const std::string& url);
    explicit HttpRequest(const std::vector<std::string>& urls);
    // POST requests: bytes of the given type, a file's content as binary, a form.
    HttpRequest(const std::string& url, const SecureBytes& body,
                const std::string& contentType = "application/binary");
    HttpRequest(const std::string& url, const std::string& filePath);
    HttpRequest(const std::string& url, const FormValues& formValues);
    HttpRequest(const std::string& url, const std::map<std::string, SecureString>& formData);
    ~HttpRequest();

    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // A name already present keeps its first value.
    void addHeader(const std::string& name, const SecureString& value);
    void addHeaders(const Headers& headers);
    void addParameter(const std::string& name, const SecureString& value);
    // The text's bytes as the body, and its Content-Type (unless one is set already).
    void setBody(const std::string& text, const std::string& contentType);
    void setRetries(int retries) { retries_ = retries; }
    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& getLimits() const { return limits_; }
    // The request's whole form from now on.
    void setFormValues(const FormValues& formValues) { formValues_ = formValues; }

    int getRetries() const { return retries_; }
    int getMethod() const { return method_; }
    const std::string& getFilePath() const { return filePath_; }
    const SecureBytes& getBody() const { return body_; }
    Headers getHeaders() const { return headers_; }
    FormValues getFormValues() const { return formValues_; }

    // The URLs in trying order from the back: the last element is tried first. URLs go
    // in ascending byte order, those on the failing host after all others.
    std::vector<std::string> getUrls() const;
    // "" without parameters, else "?name=value&name=value" in the order added, names
    // and values percent-encoded.
    std::string getQueryString() const;

    // Remembers the URL's host as the failing host.
    void setFailingUrl(const std::string& url);
    static void clearFailingHost();
    static std::string getFailingHost();

private:
    std::vector<std::string> urls_;
    Parameters parameters_;
    int method_;
    Headers headers_;
    std::string filePath_;
    SecureBytes body_;
    FormValues formValues_;
    int retries_ = 0;
    Limits limits_ = kDefaultLimits;
};

} // namespace vantorel
