// The clock that spaces the client certificate's renewal checks on reconnection.

#include "messenger/MessengerImpl.h"

#include <utility>

namespace vantorel {

void MessengerImpl::setRenewalClock(SteadyClockSource clock) {
    std::lock_guard lock(mComponentsMutex);
    mRenewalClock = std::move(clock);
}

} // namespace vantorel
