#pragma once

#include "communication-sdk/SecureString.h"
#include "http/HttpError.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {

// The status of a request that the server answered as asked.
inline constexpr int kHttpStatusOk = 200;

// What a request gave: the server's answer (status, body, headers with lower-case
// names) or, when every attempt failed below HTTP, the failure code.
class HttpResponse {
public:
    using Body = std::shared_ptr<SecureBytes>;
    using Headers = std::map<std::string, std::string>;

    // A failure: no status, no body, no headers.
    explicit HttpResponse(HttpError error);
    // An answer of the server.
    HttpResponse(int status, Body body, Headers headers);

    int getFailed() const { return failed_; }
    bool isFailed() const { return failed_ != 0; }
    HttpError getError() const { return error_; }
    int getStatus() const { return status_; }
    // Null for a failure.
    const Body& getBody() const { return body_; }
    // The body's bytes; empty for a failure.
    const SecureBytes& getBodyBytes() const;
    const Headers& getHeaders() const { return headers_; }

    std::string getBodyAsString() const;
    // A null value, with an error line, when the body is no JSON.
    nlohmann::json getBodyAsJson() const;
    // Writes the body's bytes over the file; failures are not reported.
    void saveBodyToFile(const std::string& path) const;

private:
    int failed_;
    HttpError error_;
    int status_;
    Body body_;
    Headers headers_;
};

} // namespace vantorel
