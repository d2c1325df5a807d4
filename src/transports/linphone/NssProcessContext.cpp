#include "transports/linphone/NssProcessContext.h"

#include "misc/log.h"

#include <mutex>
#include <nss.h>

namespace vantorel {

void NssProcessContext::keepOpen() {
    static std::once_flag opened;
    std::call_once(opened, [] {
        // No databases and no modules of its own: the context only keeps NSS initialised.
        // It is never closed; NSS keeps it in its own list until the process ends.
        const NSSInitContext* context =
            NSS_InitContext("", "", "", "", nullptr,
                            NSS_INIT_READONLY | NSS_INIT_NOCERTDB | NSS_INIT_NOMODDB | NSS_INIT_FORCEOPEN |
                                NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
        if (context == nullptr) {
            VLOG_WARNING("NSS context for the process not opened: SRTP set-ups load NSS each time");
        }
    });
}

} // namespace vantorel
