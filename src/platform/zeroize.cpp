#include "platform/zeroize.h"

#include "misc/log.h"

#include <mbedtls/platform_util.h>

#include <cstdint>

namespace {

// Reads through volatile so that the check really looks at the memory. Every released
// secret buffer passes here, so the aligned middle is read a word at a time.
bool allZero(const volatile unsigned char* bytes, size_t len) {
    size_t i = 0;
    std::uint64_t seen = 0;
    for (; i < len && reinterpret_cast<std::uintptr_t>(bytes + i) % alignof(std::uint64_t) != 0; ++i) {
        seen |= bytes[i];
    }
    const auto* words = reinterpret_cast<const volatile std::uint64_t*>(bytes + i);
    const size_t wordCount = (len - i) / sizeof(std::uint64_t);
    for (size_t word = 0; word < wordCount; ++word) {
        seen |= words[word];
    }
    for (i += wordCount * sizeof(std::uint64_t); i < len; ++i) {
        seen |= bytes[i];
    }
    return seen == 0;
}

size_t firstNonZero(const volatile unsigned char* bytes, size_t len) {
    size_t i = 0;
    while (i < len && bytes[i] == 0) {
        ++i;
    }
    return i;
}

} // namespace

extern "C" int vantorel_mbedtls_platform_zeroize_and_verify(void* buf, size_t len, const char* file) {
    if (buf == nullptr || len == 0) {
        return 0;
    }
    mbedtls_platform_zeroize(buf, len);
    const volatile unsigned char* bytes = static_cast<const volatile unsigned char*>(buf);
    if (!allZero(bytes, len)) {
        VLOG_ERROR("Zeroization of %zu bytes at %p failed at offset %zu (%s)", len, buf, firstNonZero(bytes, len),
                   file);
        return -1;
    }
    return 0;
}
