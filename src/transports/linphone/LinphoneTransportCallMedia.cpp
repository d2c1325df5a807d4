// Calls: what a running call carries (statistics, codec, video, DTMF tones, the camera).

#include "communication-sdk/CallAudioCodec.h"
#include "communication-sdk/CallStatisticsRecord.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

#include <chrono>
#include <string_view>

namespace vantorel {

namespace {

// Upper bound for the range check in getCallStatistics. The cast there relies on CallIceState
// numbering its states as the SIP stack does, from 0 up to this one.
constexpr int32_t kHighestIceState = CallIceStateRelayConnection;

// Compares the beginning only and respects case: "opus" matches the prefix "opus", "OPUS" does
// not. Null matches nothing, which lets getAudioCodec pass on a missing codec name.
bool mimeStartsWith(const char* text, std::string_view prefix) {
    return text != nullptr && std::string_view(text).starts_with(prefix);
}

// Wall-clock time since the epoch, so samples can be compared with other timestamps, but the
// distance between two of them changes if the system clock is set in between.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Reads the call's current parameters, so it tells what the call uses now, whereas the video flag
// of an incoming call comes from the remote side's parameters. No call or no parameters means
// false.
bool LinphoneTransport::isParticipantWithVideo(CallPtr call, ParticipantPtr participant) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    const LinphoneCallParams* params =
        linphoneCall != nullptr ? linphone_call_get_current_params(linphoneCall) : nullptr;
    const bool video = params != nullptr && linphone_call_params_video_enabled(params);
    VLOG(1, "isParticipantWithVideo? %s, call: %p", video ? "Yes" : "No", static_cast<void*>(linphoneCall));
    return video;
}

// Fills the record in steps and leaves untouched what it cannot find out: without a call nothing
// is written, without audio statistics only the sample time and the two qualities. The caller must
// therefore start with a record whose defaults make sense.
void LinphoneTransport::getCallStatistics(CallPtr call, ParticipantPtr participant,
                                          CallStatisticsRecord& record) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    if (linphoneCall == nullptr) {
        return;
    }
    record.sampleTime = nowMs();
    record.currentQuality = linphone_call_get_current_quality(linphoneCall);
    record.averageQuality = linphone_call_get_average_quality(linphoneCall);
    // Returns a reference that belongs to this method. Each path after the null check has to reach
    // the unref at the end, so an early return added in between would leak the object.
    LinphoneCallStats* stats = linphone_call_get_stats(linphoneCall, LinphoneStreamTypeAudio);
    if (stats == nullptr) {
        return;
    }
    record.downloadBandwidth = linphone_call_stats_get_download_bandwidth(stats);
    record.uploadBandwidth = linphone_call_stats_get_upload_bandwidth(stats);
    record.roundTripDelay = linphone_call_stats_get_round_trip_delay(stats);
    record.localLateRate = linphone_call_stats_get_local_late_rate(stats);
    record.localLossRate = linphone_call_stats_get_local_loss_rate(stats);
    record.jitterBufferSizeMs = linphone_call_stats_get_jitter_buffer_size_ms(stats);
    const int32_t ice = linphone_call_stats_get_ice_state(stats);
    // A number outside the known states leaves iceState as it was. Cast unchecked, it would become
    // an enum value that no case of a switch covers.
    if (ice >= 0 && ice <= kHighestIceState) {
        record.iceState = static_cast<CallIceState>(ice);
    }
    linphone_call_stats_unref(stats);
}

// Walks from the call to its parameters, its audio payload type and its MIME name. A null at one
// step makes the following ones null too, so a missing call and a codec not listed here both end
// as CallAudioCodecUnknown.
int32_t LinphoneTransport::getAudioCodec(CallPtr call, ParticipantPtr participant) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    const LinphoneCallParams* params =
        linphoneCall != nullptr ? linphone_call_get_current_params(linphoneCall) : nullptr;
    const LinphonePayloadType* payload =
        params != nullptr ? linphone_call_params_get_used_audio_payload_type(params) : nullptr;
    const char* mime = payload != nullptr ? linphone_payload_type_get_mime_type(payload) : nullptr;
    const int32_t codec = mimeStartsWith(mime, "opus")    ? CallAudioCodecOpus
                          : mimeStartsWith(mime, "speex") ? CallAudioCodecSpeex
                                                      : CallAudioCodecUnknown;
    VLOG(1, "LinphoneTransport::getAudioCodec = %d", codec);
    return codec;
}

// The result means "done with these tones" and not "tones were sent": true is also returned when
// there is no call left to send them on.
bool LinphoneTransport::sendDtmfTones(CallPtr call, ParticipantPtr participant, const std::string& tones) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    // Tones for a call that has gone are dropped: the call handler tries again only on false.
    if (linphoneCall == nullptr) {
        return true;
    }
    VLOG(1, "Trying to send tones %s", tones.c_str());
    // liblinphone returns 0 when it has accepted the sequence. Another value, as while an earlier
    // sequence is still playing, becomes false and so leads to another attempt.
    return linphone_call_send_dtmfs(linphoneCall, tones.c_str()) == 0;
}

// Acts on the running call only. If there is none, the wish is logged and not kept, so it has no
// effect on a call that starts later.
void LinphoneTransport::setLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant, bool enabled) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    if (linphoneCall == nullptr) {
        VLOG_WARNING("setLocalVideoStreamEnabled could not find call");
        return;
    }
    VLOG_INFO("linphone_call_enable_camera(%p, %d)", static_cast<void*>(linphoneCall), enabled ? 1 : 0);
    // Switches the camera's picture and leaves the call's negotiated parameters alone, so
    // isParticipantWithVideo can still say true while the camera is off.
    linphone_call_enable_camera(linphoneCall, enabled ? TRUE : FALSE);
}

// False stands for a camera that is off and for a call that was not found; only the warning in the
// log tells them apart.
bool LinphoneTransport::getLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    if (linphoneCall == nullptr) {
        VLOG_WARNING("getLocalVideoStreamEnabled could not find call");
        return false;
    }
    const bool enabled = linphone_call_camera_enabled(linphoneCall);
    VLOG_INFO("linphone_call_camera_enabled(%p) = %d", static_cast<void*>(linphoneCall), enabled ? 1 : 0);
    return enabled;
}

} // namespace vantorel
