/*
 * Converts between bytes and Base64 text in two passes: the size functions ask mbedTLS for the
 * needed length without giving it a buffer, then the conversion fills a buffer of just that size.
 * The written count is compared with that size, and a mismatch gives an empty result. The other
 * overloads convert their argument and call the SecureBytes or SecureString form.
 */
#include "crypto/Base64.h"

#include "misc/log.h"

#include <mbedtls/base64.h>

namespace vantorel {
namespace {

SecureBytes bytesOf(const std::string& text) {
    return SecureBytes(text.begin(), text.end());
}

const unsigned char* charactersOf(const SecureString& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

std::size_t base64SizeEncoded(const SecureBytes& bytes) {
    std::size_t needed = 0;
    // With no buffer the call reports that it is too small but still sets needed, so the return
    // value is ignored. Five bytes need 8 characters and the NUL: 9.
    mbedtls_base64_encode(nullptr, 0, &needed, bytes.data(), bytes.size());
    return needed;
}

std::size_t base64SizeEncoded(const SecureString& bytes) {
    return base64SizeEncoded(bytes.toBytes());
}

std::size_t base64SizeEncoded(const std::string& bytes) {
    return base64SizeEncoded(bytesOf(bytes));
}

std::size_t base64SizeDecoded(const SecureBytes& text) {
    std::size_t needed = 0;
    const int result = mbedtls_base64_decode(nullptr, 0, &needed, text.data(), text.size());
    // Only a bad character is an error; the complaint about a too small buffer is expected here
    // and comes with the length.
    if (result == MBEDTLS_ERR_BASE64_INVALID_CHARACTER) {
        VLOG_ERROR("%s ret:%d", "base64SizeDecoded", result);
        return 0;
    }
    return needed;
}

std::size_t base64SizeDecoded(const SecureString& text) {
    return base64SizeDecoded(text.toBytes());
}

std::size_t base64SizeDecoded(const std::string& text) {
    return base64SizeDecoded(bytesOf(text));
}

SecureString base64Encode(const SecureBytes& bytes) {
    SecureBytes out(base64SizeEncoded(bytes), 0);
    std::size_t written = 0;
    int result = 0;
    if (!out.empty()) {
        result = mbedtls_base64_encode(out.data(), out.size(), &written, bytes.data(), bytes.size());
    }
    // mbedTLS leaves the NUL out of its count: for five bytes written is 8 and becomes 9, equal to
    // out.size().
    ++written; // the terminating NUL
    if (result != 0 || written != out.size()) {
        VLOG_ERROR("%s ret:%d wrt:%zu out.size():%zu", "base64Encode", result, written, out.size());
        out.clear();
    }
    return SecureString(out.data(), out.size());
}

SecureBytes base64Decode(const SecureString& text) {
    // Refused text has size 0, so it skips the decoder and comes back empty; the size call has
    // already logged the error.
    SecureBytes out(base64SizeDecoded(text));
    std::size_t written = 0;
    int result = 0;
    if (!out.empty()) {
        result = mbedtls_base64_decode(out.data(), out.size(), &written, charactersOf(text), text.size());
    }
    if (result != 0 || written != out.size()) {
        VLOG_ERROR("%s ret:%d wrt:%zu out.size():%zu", "base64Decode", result, written, out.size());
        out.clear();
    }
    return out;
}

SecureBytes base64Decode(const SecureBytes& text) {
    return base64Decode(SecureString(text.data(), text.size()));
}

SecureBytes base64Decode(const std::string& text) {
    return base64Decode(SecureString(text));
}

} // namespace vantorel
