#pragma once

#include "communication-sdk/CallAudioCodec.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/CallStatisticsRecord.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vantorel {

class Participant;

// One participant's leg of a call. The transport id ties the leg to the SIP stack's call.
struct UserCallData_s {
    using TimePoint = std::chrono::system_clock::time_point;

    std::shared_ptr<Participant> participant;
    CallState state = CallStateNone;
    bool inConference = false;
    std::string authenticationToken;
    // The SIP stack gave no DTLS certificate of the peer, so nothing could verify it.
    bool peerUnverified = false;
    // The organisation's server checked the peer's DTLS certificate and accepted it for the
    // peer's account.
    bool peerCertificateAccepted = false;
    std::string transportId;
    std::string callServerId;
    std::optional<TimePoint> startTime;
    std::optional<TimePoint> endTime;
    std::optional<TimePoint> outgoingPlacedTime;
    std::optional<TimePoint> outgoingRingingTime;
    double timeToRinging = 0;
    double timeToAuthenticated = 0;
    CallStatisticsRecord statistics;
    bool hasBeenRunning = false;
    bool outgoing = true;
    CallEndedReason endReason = CallEndedReasonUnknown;
    bool hasVideo = false;
    CallAudioCodec audioCodec = CallAudioCodecUnknown;
};

} // namespace vantorel
