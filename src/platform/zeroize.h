#pragma once

// Wipes secret memory before it is given back.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Overwrites len bytes at buf with zeros in a way the compiler cannot drop, then checks
// that every byte reads back as zero. Returns 0 when the wipe is verified, -1 when a
// byte is not zero (which is also logged as an error naming file, the caller's source).
int vantorel_mbedtls_platform_zeroize_and_verify(void* buf, size_t len, const char* file);

#ifdef __cplusplus
}
#endif
