#pragma once

#include "misc/TimeLogger.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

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
    handling(*transport);
}

} // namespace vantorel
