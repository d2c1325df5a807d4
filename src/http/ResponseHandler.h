#pragma once

#include "http/HttpResponse.h"

#include <memory>
#include <string>

namespace vantorel {

// Collects one request's answer: header lines, body bytes and the final status, which
// makes the response. Reused for every attempt of the request; the body is emptied
// before each attempt, the headers are kept.
class ResponseHandler {
public:
    ResponseHandler();

    // "Name: value": stored under the lower-case name, the value from the second
    // character after the colon on, without one trailing CR or LF. A later value of a
    // name replaces the earlier one; a line without a colon is ignored.
    void onHeader(const std::string& line);
    void onBody(const unsigned char* data, std::size_t size);
    // Replaces the body, taking the bytes over.
    void setBody(SecureBytes&& body);
    // Makes the response from the status, the body and a copy of the headers.
    void onFinish(int status);
    void clearBody();

    const std::shared_ptr<HttpResponse>& getResponse() const { return response_; }

private:
    HttpResponse::Body body_;
    HttpResponse::Headers headers_;
    std::shared_ptr<HttpResponse> response_;
};

} // namespace vantorel
