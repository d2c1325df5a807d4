#include "platform/zeroize.h"

#include "misc/log.h"

#include <mbedtls/platform_util.h>

extern "C" int vantorel_mbedtls_platform_zeroize_and_verify(void* buf, size_t len, const char* file) {
    if (buf == nullptr || len == 0) {
        return 0;
    }
    mbedtls_platform_zeroize(buf, len);
    // Read through volatile so that the check really looks at the memory.
    const volatile unsigned char* bytes = static_cast<const volatile unsigned char*>(buf);
    for (size_t i = 0; i < len; ++i) {
        if (bytes[i] != 0) {
            VLOG_ERROR("Zeroization of %zu bytes at %p failed at offset %zu (%s)", len, buf, i, file);
            return -1;
        }
    }
    return 0;
}
