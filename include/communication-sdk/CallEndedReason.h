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
    // The peer offered or took no DTLS-SRTP, the only media encryption calls run with. Not
    // 10: a call history row stores 10 for a missed call that the user has seen.
    CallEndedReasonNotEncrypted = 11,
};

} // namespace vantorel
