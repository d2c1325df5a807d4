#include "communication-sdk/SecureString.h"

#include <cstring>

namespace vantorel {

SecureString::SecureString() {
    addTerminator();
}

SecureString::SecureString(const char* text) : SecureString(text, std::strlen(text)) {}

SecureString::SecureString(const char* data, std::size_t length)
    : SecureString(reinterpret_cast<const unsigned char*>(data), length) {}

SecureString::SecureString(const unsigned char* data, std::size_t length) : buffer_(data, data + length) {
    addTerminator();
}

SecureString::SecureString(const std::string& text) : SecureString(text.data(), text.size()) {}

SecureString::SecureString(std::size_t count, char byte) : buffer_(count, static_cast<unsigned char>(byte)) {
    buffer_.push_back('\0');
}

SecureString::SecureString(SecureString&& other) : buffer_(std::move(other.buffer_)) {
    other.buffer_.clear();
    other.addTerminator();
}

SecureString& SecureString::operator=(SecureString&& other) {
    if (this != &other) {
        buffer_ = std::move(other.buffer_);
        other.buffer_.clear();
        other.addTerminator();
    }
    return *this;
}

std::size_t SecureString::find(const SecureString& other) const {
    if (other.size() > size()) {
        return npos;
    }
    for (std::size_t position = 0; position <= size() - other.size(); ++position) {
        if (std::memcmp(data() + position, other.data(), other.size()) == 0) {
            return position;
        }
    }
    return npos;
}

void SecureString::append(const SecureString& other) {
    if (&other == this) {
        SecureString copy(*this);
        append(copy);
        return;
    }
    removeTerminator();
    buffer_.insert(buffer_.end(), other.buffer_.begin(), other.buffer_.end() - 1);
    addTerminator();
}

void SecureString::resize(std::size_t count, char byte) {
    removeTerminator();
    buffer_.resize(count, static_cast<unsigned char>(byte));
    buffer_.push_back('\0');
}

SecureBytes SecureString::toBytes() const {
    return SecureBytes(buffer_.begin(), buffer_.end() - 1);
}

void SecureString::addTerminator() {
    if (buffer_.empty() || buffer_.back() != '\0') {
        buffer_.push_back('\0');
    }
}

void SecureString::removeTerminator() {
    if (!buffer_.empty() && buffer_.back() == '\0') {
        buffer_.pop_back();
    }
}

} // namespace vantorel
