/*
 * Binds the leak functions to LeakSanitizer's interface in an AddressSanitizer build and to stubs
 * in other builds, so a caller needs no conditional code.
 */
#include "LeakCheck.h"

// GCC says AddressSanitizer is on with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TAVIMO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIMO_LEAK_CHECK 1
#endif
#endif
#if defined(TAVIMO_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace vantorel::test {

#if defined(TAVIMO_LEAK_CHECK)
bool isLeakCheckBuilt() {
    return true;
}

bool findsLeaksNow() {
    // The recoverable form may be called repeatedly, and the check at process exit still runs
    // after it.
    return __lsan_do_recoverable_leak_check() != 0;
}

void ignoreAtLeakCheck(const void* object) {
    __lsan_ignore_object(object);
}
#else
bool isLeakCheckBuilt() {
    return false;
}

bool findsLeaksNow() {
    return false;
}

void ignoreAtLeakCheck(const void*) {}
#endif

} // namespace vantorel::test
