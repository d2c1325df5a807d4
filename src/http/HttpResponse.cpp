/*
 * Gives out a response's body as bytes, text, JSON or a file, and each form copes with a null
 * body.
 */
#include "http/HttpResponse.h"

#include "misc/FileUtils.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

HttpResponse::HttpResponse(HttpError error) : failed_(1), error_(error), status_(0) {}

HttpResponse::HttpResponse(int status, Body body, Headers headers)
    : failed_(0), error_(HttpErrorNone), status_(status), body_(std::move(body)),
      headers_(std::move(headers)) {}

const SecureBytes& HttpResponse::getBodyBytes() const {
    // Static, because the method returns a reference that must outlive the call.
    static const SecureBytes none;
    return body_ ? *body_ : none;
}

std::string HttpResponse::getBodyAsString() const {
    if (!body_) {
        return "";
    }
    return std::string(body_->begin(), body_->end());
}

nlohmann::json HttpResponse::getBodyAsJson() const {
    if (body_) {
        // The exception is dropped so that a missing body and a malformed one share the error line
        // and the null value below.
        try {
            return nlohmann::json::parse(body_->begin(), body_->end());
        } catch (const nlohmann::json::exception&) {
        }
    }
    VLOG_ERROR("Response is not json!");
    return nlohmann::json();
}

void HttpResponse::saveBodyToFile(const std::string& path) const {
    FileUtils::writeFile(path, body_ ? *body_ : SecureBytes());
}

} // namespace vantorel
