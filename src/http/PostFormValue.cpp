#include "communication-sdk/PostFormValue.h"

namespace vantorel {

namespace {

// A SecureString built from bytes that end in NUL takes that byte as its terminator;
// form data is sent byte for byte, so the length is restored afterwards.
SecureString exactBytes(const unsigned char* bytes, std::size_t length) {
    SecureString text(bytes, length);
    if (text.size() != length) {
        text.resize(length);
    }
    return text;
}

} // namespace

PostFormValue::PostFormValue(int kind, const std::string& text) : kind_(kind) {
    if (kind == Data) {
        data_ = exactBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    } else if (kind == File) {
        filePath_ = text;
    }
}

PostFormValue::PostFormValue(const SecureBytes& bytes) : kind_(Data), data_(exactBytes(bytes.data(), bytes.size())) {}

PostFormValue::PostFormValue(const SecureString& text) : kind_(Data), data_(text) {}

PostFormValue::PostFormValue(const std::string& text) : PostFormValue(Data, text) {}

PostFormValue::PostFormValue(const char* text) : PostFormValue(Data, std::string(text)) {}

std::string PostFormValue::toString() const {
    if (isData()) {
        return std::string(data_.data(), data_.size());
    }
    if (isFile()) {
        return filePath_;
    }
    return {};
}

} // namespace vantorel
