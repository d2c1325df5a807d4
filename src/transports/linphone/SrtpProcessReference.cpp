#include "transports/linphone/SrtpProcessReference.h"

#include "misc/log.h"

#include <dlfcn.h>
#include <mutex>

namespace vantorel {

namespace {

constexpr const char* kReferenceFunction = "ms_srtp_init";

} // namespace

void SrtpProcessReference::hold() {
    static std::once_flag held;
    std::call_once(held, [] {
        // The media streamer exports its reference-counted start of the SRTP library but does
        // not declare it in its headers: it is looked up, so that a streamer without it only
        // loses the saving. The reference is never dropped.
        using ReferenceFunction = int (*)();
        const auto reference = reinterpret_cast<ReferenceFunction>(dlsym(RTLD_DEFAULT, kReferenceFunction));
        if (reference == nullptr) {
            VLOG_WARNING("The media streamer has no %s: SRTP starts again with every SIP core", kReferenceFunction);
            return;
        }
        const int status = reference();
        if (status != 0) {
            VLOG_WARNING("The SRTP library did not start for the process (%d): it starts with every SIP core",
                         status);
        }
    });
}

} // namespace vantorel
