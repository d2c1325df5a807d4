/*
 * Fills a JSON object key by key from a CallReportFacts and dumps it to text. build() sets the
 * fixed keys first, then adds the running metrics and the average quality if the facts hold
 * samples. runningMetrics() turns each sample into one row through dataPoint(), and the fractional
 * figures pass through toRoundedJson() so that they come out short. No state is kept between
 * calls.
 */
#include "handlers/calls/CallReport.h"

#include "misc/enumNames.h"
#include "misc/timetext.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace vantorel {

namespace {

const char* yesNo(bool value) {
    return value ? "Yes" : "No";
}

// The short names of the ICE states in the running metrics, by CallIceState value.
const char* iceStateShortName(CallIceState state) {
    static constexpr std::array<const char*, 6> names = {"Not",    "Fail",      "Progress",
                                                         "Direct", "Reflexive", "Relay"};
    // The table is indexed by the enum's value, so a new state needs its name at exactly that
    // position. A negative value becomes a huge index through the cast and ends as UNKNOWN like
    // one past the end.
    const auto index = static_cast<std::size_t>(state);
    return index < names.size() ? names[index] : "UNKNOWN";
}

// One row of the metrics. The values stand in the order of the "Headers" list in runningMetrics(),
// so a column must be added or moved in both places. The sample time is in milliseconds and the
// start in seconds: 5012340 with a start of 5000 gives 12.3.
nlohmann::json dataPoint(const CallStatisticsRecord& sample, std::int32_t startSeconds) {
    const double secondsIntoCall = static_cast<double>(sample.sampleTime) / 1000.0 - startSeconds;
    return nlohmann::json::array({
        CallReport::toRoundedJson(secondsIntoCall, 1),
        iceStateShortName(sample.iceState),
        CallReport::toRoundedJson(sample.currentQuality, 2),
        CallReport::toRoundedJson(sample.downloadBandwidth, 1),
        CallReport::toRoundedJson(sample.uploadBandwidth, 1),
        CallReport::toRoundedJson(sample.jitterBufferSizeMs, 1),
        CallReport::toRoundedJson(sample.localLateRate, 1),
        CallReport::toRoundedJson(sample.localLossRate, 1),
        CallReport::toRoundedJson(sample.roundTripDelay, 1),
    });
}

} // namespace

nlohmann::json CallReport::toRoundedJson(double value, int decimals) {
    std::array<char, 64> buffer{};
    // snprintf returns the length the whole text needs, so a result of 64 or more means that the
    // buffer holds only a part of it.
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        // Too large for a report; the plain number says as much as the text would.
        return value;
    }
    std::string text(buffer.data(), static_cast<std::size_t>(length));
    // Zeros are cut only behind a point; without this check "100" printed with no decimals would
    // shrink to "1".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        // The cut stops at the point, so the zero of "10." survives and 10.0 gives 10. With one
        // decimal, -0.04 goes from "-0.0" over "-0." to "-0" and is read as a plain 0.
        if (text.back() == '.') {
            text.pop_back();
            return std::stoll(text);
        }
    }
    return std::stod(text);
}

// Needs facts.samples to hold a value, which build() checks before the call.
nlohmann::json CallReport::runningMetrics(const CallReportFacts& facts) {
    nlohmann::json metrics = nlohmann::json::object();
    metrics["Headers"] = {"Timestamp",          "ICE state",        "Current quality",
                          "Download bandwidth", "Upload bandwidth", "Jitter",
                          "Late rate",          "Loss rate",        "Round trip delay"};
    // A leg with an empty sample list gets the headers but no "DataPoints" key at all.
    if (!facts.samples->empty()) {
        nlohmann::json rows = nlohmann::json::array();
        for (const CallStatisticsRecord& sample : *facts.samples) {
            rows.push_back(dataPoint(sample, facts.startSeconds));
        }
        metrics["DataPoints"] = std::move(rows);
    }
    return metrics;
}

std::string CallReport::build(const CallReportFacts& facts) {
    // nlohmann's object keeps its keys in a std::map: they are written in byte order.
    nlohmann::json report = nlohmann::json::object();
    report["Authenticated"] = yesNo(facts.authenticated);
    report["Call direction"] = facts.outgoing ? "Outgoing" : "Incoming";
    report["Call ended reason"] = callEndedReasonToString(facts.endedReason);
    report["Call id"] = facts.callId;
    // Widened to 64 bits before the multiplication, as milliseconds since the epoch do not fit in
    // 32.
    report["Call start"] = formatIsoTime(static_cast<std::int64_t>(facts.startSeconds) * 1000);
    // Written as a JSON string, unlike the two TimeTo values below, which are numbers.
    report["CallDuration"] = std::to_string(facts.durationSeconds);
    report["CallServerId"] = facts.callServerId;
    report["Callee"] = facts.callee;
    report["Caller"] = facts.caller;
    report["CallerCompany"] = facts.callerCompany;
    report["ComSDK"] = facts.sdkVersion;
    report["Group call"] = yesNo(facts.groupCall);
    report["ICE"] = facts.iceEnabled ? "Enabled" : "Disabled";
    report["Platform"] = facts.platform;
    report["TimeToAuthenticated"] = toRoundedJson(facts.timeToAuthenticatedSeconds, 1);
    report["TimeToRinging"] = toRoundedJson(facts.timeToRingingSeconds, 1);
    report["TunnelMode"] = tunnelModeToString(facts.tunnel.mode);
    report["TunnelModeOverride"] = tunnelModeOverrideToString(facts.tunnel.modeOverride);
    report["TunnelSipOverride"] = tunnelSipOverrideToString(facts.tunnel.sipOverride);
    report["Version"] = "1";
    report["audioCodec"] = callAudioCodecToString(facts.audioCodec);
    report["hasBeenRunning"] = yesNo(facts.hasBeenRunning);
    report["hasVideo"] = yesNo(facts.hasVideo);
    if (facts.samples) {
        report["RunningMetrics"] = runningMetrics(facts);
        // The newest sample is at the back, and its average is taken for the whole leg. An empty
        // list has no back(), hence the 0.
        report["Call average quality"] = facts.samples->empty()
                                             ? nlohmann::json(0)
                                             : toRoundedJson(facts.samples->back().averageQuality, 2);
    }
    // A company name that is not UTF-8 must not cost the whole report.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vantorel
