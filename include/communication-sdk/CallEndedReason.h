#pragma once

// Why a call leg ended (also stored as the status of a call leg).

#include <cstdint>

namespace vantorel {

enum CallEndedReason : int32_t {
    CallEndedReasonNormal = 0,
    CallEndedReasonCallRejected = 1,
    CallEndedReasonCallMissed = 2,
    CallEndedReasonBusy = 3,
    CallEndedReasonError = 4,
    CallEndedReasonUnknown = 5,
    CallEndedReasonCalleeNotReached = 6,
    CallEndedReasonCallCancelled = 7,
    CallEndedReasonCallAcceptedElsewhere = 8,
    CallEndedReasonCallRejectedElsewhere = 9,
};

} // namespace vantorel
