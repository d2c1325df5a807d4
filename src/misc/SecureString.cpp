#include "communication-sdk/SecureString.h"

#include "platform/zeroize.h"

#include <cstring>
#include <utility>

namespace vantorel {

namespace detail {

void releaseSecureMemory(void* memory, std::size_t size, const char* file) noexcept {
    // A failed check is reported by the routine itself; the memory goes back anyway.
    (void)vantorel_mbedtls_platform_zeroize_and_verify(memory, size, file);
    std::free(memory);
}

} // namespace detail

SecureString::SecureString() {
    addTerminator();
}

SecureString::SecureString(const char* text) : SecureString(text, text == nullptr ? 0 : std::strlen(text)) {}

SecureString::SecureString(const char* data, std::size_t length)
    : SecureString(reinterpret_cast<const unsigned char*>(data), length) {}

SecureString::SecureString(const unsigned char* data, std::size_t length) : buffer_(data, data + length) {
    addTerminator();
}

SecureString::SecureString(const std::string& text) : SecureString(text.data(), text.size()) {}

SecureString::SecureString(std::size_t count, char byte) : buffer_(count, static_cast<unsigned char>(byte)) {
    buffer_.push_back('\0');
}

SecureString& SecureString::operator=(SecureString&& other) noexcept {
    // The source is emptied before its buffer arrives here, so a self-move keeps the text.
    buffer_ = std::exchange(other.buffer_, SecureBytes());
    return *this;
}

char* SecureString::data() {
    // A moved-from text gets its terminator back before anyone writes to it.
    addTerminator();
    return reinterpret_cast<char*>(buffer_.data());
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
    // Nothing to add: removing the terminator here would take a NUL character of the text
    // for it.
    if (other.empty()) {
        return;
    }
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
    return SecureBytes(begin(), end());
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
