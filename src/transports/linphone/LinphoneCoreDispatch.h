#pragma once

#include "misc/TimeLogger.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

#include <exception>

namespace vantorel {

// Hands a callback of the SIP library to the transport. The library is C: an exception from a
// handler (one that reads the database while a stop has already closed it, say) ends here,
// logged, instead of unwinding through the library, which would end the process.
template <class Handling>
void handOver(LinphoneTransport& transport, const char* signature, Handling&& handling) {
    try {
        handling(transport);
    } catch (const std::exception& failure) {
        VLOG_ERROR("%s: not handled: %s", signature, failure.what());
    } catch (...) {
        VLOG_ERROR("%s: not handled: an unknown exception", signature);
    }
}

// What every core callback does: find the transport the core belongs to (nothing happens
// for a core without one), mark it busy, time the handling and hand the event over.
template <class Handling>
void dispatchCoreEvent(LinphoneCore* core, const char* signature, Handling&& handling) {
    auto* transport = static_cast<LinphoneTransport*>(linphone_core_get_user_data(core));
    if (transport == nullptr) {
        return;
    }
    transport->setBusy(true);
    const TimeLogger timer(signature, core);
    handOver(*transport, signature, handling);
}

} // namespace vantorel
