#pragma once

#include "communication-sdk/CallAudioCodec.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallStatisticsRecord.h"
#include "communication-sdk/TunnelSettings.h"

#include <cstdint>
#include <deque>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace vantorel {

// What a call report says about one participant's leg, read from the call, the engine and
// the call settings when the leg ended.
struct CallReportFacts {
    std::string callId;
    std::string callServerId;
    // The participant's id.
    std::string callee;
    // The own user's participant id and company, whatever the direction.
    std::string caller;
    std::string callerCompany;
    bool authenticated = false;
    bool outgoing = false;
    bool groupCall = false;
    bool iceEnabled = false;
    bool hasBeenRunning = false;
    bool hasVideo = false;
    CallEndedReason endedReason = CallEndedReasonUnknown;
    CallAudioCodec audioCodec = CallAudioCodecUnknown;
    // Whole seconds since the epoch, and whole seconds (negative when the clock went back).
    std::int32_t startSeconds = 0;
    std::int32_t durationSeconds = 0;
    double timeToRingingSeconds = 0;
    double timeToAuthenticatedSeconds = 0;
    TunnelSettings tunnel;
    std::string sdkVersion;
    std::string platform;
    // The leg's statistics samples, oldest first, while the call is still listed; without
    // them the report carries no running metrics and no average quality.
    std::optional<std::deque<CallStatisticsRecord>> samples;
};

// The call report sent to the server for an ended leg: one compact JSON object whose keys
// come out in byte order, so that reports of equal facts are equal texts.
class CallReport {
public:
    static std::string build(const CallReportFacts& facts);
    // The value printed with the given number of decimals and its trailing zeros dropped: an
    // integer when nothing is left after the point (2.04 with one decimal gives 2), else the
    // number read back from that text (12.50 with two gives 12.5).
    static nlohmann::json toRoundedJson(double value, int decimals);

private:
    static nlohmann::json runningMetrics(const CallReportFacts& facts);
};

} // namespace vantorel
