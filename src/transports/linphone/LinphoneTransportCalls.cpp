// Calls: how a call's end is told to the call handler.

#include "communication-sdk/ParticipantType.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

#include <array>

namespace vantorel {

namespace {

// liblinphone's reasons in number order, up to the newest one a peer may send.
constexpr std::array kReasonNames = {
    "LinphoneReasonNone",           "LinphoneReasonNoResponse",
    "LinphoneReasonForbidden",      "LinphoneReasonDeclined",
    "LinphoneReasonNotFound",       "LinphoneReasonNotAnswered",
    "LinphoneReasonBusy",           "LinphoneReasonUnsupportedContent",
    "LinphoneReasonBadEvent",       "LinphoneReasonIOError",
    "LinphoneReasonDoNotDisturb",   "LinphoneReasonUnauthorized",
    "LinphoneReasonNotAcceptable",  "LinphoneReasonNoMatch",
    "LinphoneReasonMovedPermanently", "LinphoneReasonGone",
    "LinphoneReasonTemporarilyUnavailable", "LinphoneReasonAddressIncomplete",
    "LinphoneReasonNotImplemented", "LinphoneReasonBadGateway",
    "LinphoneReasonSessionIntervalTooSmall", "LinphoneReasonServerTimeout",
    "LinphoneReasonUnknown",        "LinphoneReasonTransferred",
    "LinphoneReasonConditionalRequestFailed", "LinphoneReasonSasCheckRequired",
};
// Indexed by the number of the call log status, so the order has to follow liblinphone's enum.
// These names serve the log only, while the length of kReasonNames also takes part in a decision
// in endedByReason.
constexpr std::array kCallLogStatusNames = {
    "LinphoneCallSuccess",  "LinphoneCallAborted",          "LinphoneCallMissed",
    "LinphoneCallDeclined", "LinphoneCallEarlyAborted",     "LinphoneCallAcceptedElsewhere",
    "LinphoneCallDeclinedElsewhere",
};

// Both bounds are checked before the array is read, because the numbers come from the SIP stack.
// In kCallLogStatusNames, 2 gives "LinphoneCallMissed", while -1 and 7 give "UNKNOWN".
template <size_t size> const char* nameIn(const std::array<const char*, size>& names, int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < size ? names[static_cast<size_t>(value)] : "UNKNOWN";
}

// With LinphoneReasonNone the log status is all there is to tell how a call ended. Statuses
// without a case, among them success and a declined call, count as a normal end.
CallEndedReason endedWithoutReason(int32_t logStatus) {
    switch (logStatus) {
    case LinphoneCallAcceptedElsewhere:
        return CallEndedReasonCallAcceptedElsewhere;
    case LinphoneCallAborted:
        return CallEndedReasonCalleeNotReached;
    case LinphoneCallMissed:
        return CallEndedReasonCallMissed;
    default:
        return CallEndedReasonNormal;
    }
}

// The main mapping. The SIP reason decides first; log status, direction and participant type are
// consulted only where one reason can mean different things.
CallEndedReason endedByReason(int32_t reason, int32_t logStatus, bool incoming, int32_t participantType) {
    const bool sipPhone = participantType == SipPhone;
    switch (reason) {
    case LinphoneReasonNone:
        return endedWithoutReason(logStatus);
    case LinphoneReasonNoResponse:
    case LinphoneReasonNotAnswered:
        // The same silence seen from two sides: an incoming call was missed here, an outgoing one
        // did not reach the callee.
        return incoming ? CallEndedReasonCallMissed : CallEndedReasonCalleeNotReached;
    case LinphoneReasonDeclined:
        return CallEndedReasonCallRejected;
    case LinphoneReasonBusy:
        // The && binds tighter than the ||, and both are evaluated before the ?:. A SipPhone gives
        // Busy whatever the status. For another participant type, an aborted incoming call gives
        // Busy, and an aborted outgoing one gives CallMissed.
        return sipPhone || (logStatus == LinphoneCallAborted && incoming) ? CallEndedReasonBusy
                                                                           : CallEndedReasonCallMissed;
    case LinphoneReasonDoNotDisturb:
        // The log status shows that another device of the user declined the call; otherwise the
        // reason is read as the peer being busy.
        return logStatus == LinphoneCallDeclinedElsewhere ? CallEndedReasonCallRejectedElsewhere
                                                          : CallEndedReasonBusy;
    case LinphoneReasonTemporarilyUnavailable:
        return CallEndedReasonBusy;
    case LinphoneReasonNotAcceptable:
        // 488: the peer refused the media, which are offered with DTLS-SRTP alone: the peer
        // has no DTLS-SRTP.
        return CallEndedReasonNotEncrypted;
    case LinphoneReasonUnknown:
        // A SipPhone call that ends with an unknown reason counts as ended normally; for other
        // participants the same reason is an error.
        return sipPhone ? CallEndedReasonNormal : CallEndedReasonError;
    default:
        // Splits the remaining numbers into known and unknown reasons. The table has 26 names, so
        // LinphoneReasonForbidden (2) and LinphoneReasonSasCheckRequired (25) give Error, while 26
        // and -1 give Unknown. Numbers 0 and 1 have cases of their own above. Adding a name to
        // kReasonNames therefore changes the result for its number and not just the log text.
        return reason >= 2 && static_cast<size_t>(reason) < kReasonNames.size() ? CallEndedReasonError
                                                                                : CallEndedReasonUnknown;
    }
}

} // namespace

// Works on plain values and touches no call, so the result depends on the four arguments alone.
// The log line shows reason, status and result; direction and participant type, which can change
// the result, are not in it.
CallEndedReason LinphoneTransport::callEndedReason(int32_t reason, int32_t logStatus, bool incoming,
                                                   int32_t participantType) {
    const CallEndedReason result = endedByReason(reason, logStatus, incoming, participantType);
    VLOG_INFO("LinphoneTransport::getCallEndedReason: %s + %s -> %s", nameIn(kReasonNames, reason),
              nameIn(kCallLogStatusNames, logStatus), callEndedReasonToString(result));
    return result;
}

} // namespace vantorel
