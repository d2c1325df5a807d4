/*
 * Turns the pieces an attempt reports into one HttpResponse. Header lines and body bytes gather
 * first and onFinish builds the response from them, so it must come last: a header line arriving
 * later would not reach that response. The body buffer is shared with the response instead of
 * being copied.
 */
#include "http/ResponseHandler.h"

#include "misc/log.h"

#include <algorithm>

namespace vantorel {

namespace {
constexpr int kStatusServerError = 500;
// The value starts after the colon and the blank that normally follows it.
constexpr std::size_t kSeparatorLength = 2;

// Changes only A to Z, whatever the locale, so "Content-Type" is stored as "content-type".
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}
} // namespace

ResponseHandler::ResponseHandler() : body_(std::make_shared<SecureBytes>()) {}

void ResponseHandler::onHeader(const std::string& line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return;
    }
    // For "X:" the colon is at 1 and the size is 2: min turns 3 into 2, and substr gives ""
    // instead of throwing.
    const std::size_t valueStart = std::min(colon + kSeparatorLength, line.size());
    std::string value = line.substr(valueStart);
    if (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
        value.pop_back();
    }
    headers_[lowerAscii(line.substr(0, colon))] = value;
}

void ResponseHandler::onBody(const unsigned char* data, std::size_t size) {
    body_->insert(body_->end(), data, data + size);
}

void ResponseHandler::setBody(SecureBytes&& body) {
    *body_ = std::move(body);
}

void ResponseHandler::onFinish(int status) {
    VLOG(1, "ResponseHandler::onFinish. Status = %d, Response size = %lu", status,
         static_cast<unsigned long>(body_->size()));
    if (status == kStatusServerError && !body_->empty()) {
        // The length is passed along because the body's bytes need not end in a NUL.
        VLOG_WARNING("Error response: '%.*s'", static_cast<int>(body_->size()),
                     reinterpret_cast<const char*>(body_->data()));
    }
    response_ = std::make_shared<HttpResponse>(status, body_, headers_);
}

void ResponseHandler::clearBody() {
    body_->clear();
}

} // namespace vantorel
