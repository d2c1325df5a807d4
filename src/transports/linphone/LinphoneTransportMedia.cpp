// The media and call settings of the core: codecs, microphone and speaker, call sounds, the
// recording file, ringing and the network simulator.

#include "communication-sdk/NetworkSimulatorParams.h"
#include "handlers/calls/CallCallbackHandler.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

#include <array>
#include <string_view>

namespace vantorel {

namespace {

// Given to Opus for both directions: constant bit rate and in-band forward error correction.
constexpr const char* kOpusFormat = "cbr=1; useinbandfec=1";
// Indexed by the mode number, so the order must follow the modes' values. The size is also the
// upper bound of the mode check in setNetworkSimulatorParams: a mode added without a name here is
// refused.
constexpr std::array kNetworkModeNames = {"Inbound", "Outbound", "OutboundControlled"};

// Compares case-sensitively. A null type matches nothing; it is tested first because a string_view
// must not be built from a null pointer.
bool mimeTypeStartsWith(const LinphonePayloadType* payload, std::string_view prefix) {
    const char* mimeType = linphone_payload_type_get_mime_type(payload);
    return mimeType != nullptr && std::string_view(mimeType).starts_with(prefix);
}

// Drops the reference held on each payload type as well as the list, so it fits only lists that
// own their entries.
void releasePayloadTypes(bctbx_list_t* payloads) {
    bctbx_list_free_with_data(payloads, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
}

const char* lowerYesNo(bool value) {
    return value ? "yes" : "no";
}

} // namespace

// Rebuilds the codec list with Opus placed by the call handler's audio preference, while the other
// codecs keep their relative order. Needs the core, so afterStart() calls it once the core runs.
void LinphoneTransport::configureAudio() {
    if (mCore == nullptr) {
        return;
    }
    // Without a call handler the preference is 0, which puts Opus first.
    const int32_t preference = mCallCallbackHandler ? static_cast<int32_t>(mCallCallbackHandler->getAudioSettings()) : 0;
    VLOG(1, "LinphoneTransport::configureAudio: %d", preference);
    bctbx_list_t* payloads = linphone_core_get_audio_payload_types(mCore);
    bctbx_list_t* ordered = nullptr;
    LinphonePayloadType* opus = nullptr;
    for (const bctbx_list_t* item = payloads; item != nullptr; item = bctbx_list_next(item)) {
        auto* payload = static_cast<LinphonePayloadType*>(bctbx_list_get_data(item));
        if (mimeTypeStartsWith(payload, "opus")) {
            // Held back from the new list until its place is known.
            opus = payload;
        } else {
            ordered = bctbx_list_append(ordered, payload);
        }
    }
    if (opus != nullptr) {
        // Preference 0 puts Opus first, any other value puts it last, and 2 also disables it. From
        // opus, PCMU, PCMA, a preference of 0 gives the same order, while 1 gives PCMU, PCMA,
        // opus.
        linphone_payload_type_enable(opus, preference != 2);
        linphone_payload_type_set_recv_fmtp(opus, kOpusFormat);
        linphone_payload_type_set_send_fmtp(opus, kOpusFormat);
        ordered = preference == 0 ? bctbx_list_prepend(ordered, opus) : bctbx_list_append(ordered, opus);
    }
    linphone_core_set_audio_payload_types(mCore, ordered);
    // This list only borrows the payload types, so just its nodes are freed; the references belong
    // to the list released next. Releasing both with their data would drop each reference twice.
    bctbx_list_free(ordered);
    releasePayloadTypes(payloads);
}

// Enables VP8 and hands the same list back, so the order and the state of the other codecs stay as
// the core had them.
void LinphoneTransport::configureVideo() {
    if (mCore == nullptr) {
        return;
    }
    VLOG(1, "LinphoneTransport::configureVideo");
    bctbx_list_t* payloads = linphone_core_get_video_payload_types(mCore);
    for (const bctbx_list_t* item = payloads; item != nullptr; item = bctbx_list_next(item)) {
        auto* payload = static_cast<LinphonePayloadType*>(bctbx_list_get_data(item));
        if (mimeTypeStartsWith(payload, "VP8")) {
            linphone_payload_type_enable(payload, true);
        }
    }
    linphone_core_set_video_payload_types(mCore, payloads);
    releasePayloadTypes(payloads);
}

// The core takes "enabled", the reverse of muted. Without a core the wish is only logged, not kept
// for later.
void LinphoneTransport::setMicrophoneMuted(bool muted) {
    VLOG_INFO("linphone_core_enable_mic: %d", muted);
    if (mCore != nullptr) {
        linphone_core_enable_mic(mCore, !muted);
    }
}

bool LinphoneTransport::isMicrophoneMuted() {
    // No core counts as an enabled microphone, so the answer is then "not muted".
    const bool enabled = mCore == nullptr || linphone_core_mic_enabled(mCore);
    VLOG(1, "Get microphone state: %d", enabled);
    return !enabled;
}

void LinphoneTransport::setSpeakerMuted(int32_t muted) {
    VLOG(1, "Set speaker for all calls: %d", muted);
    if (mCore == nullptr) {
        return;
    }
    // Reaches only the calls that exist now; the setting is not stored for later ones. The list
    // stays the core's and is not freed here.
    for (const bctbx_list_t* item = linphone_core_get_calls(mCore); item != nullptr; item = bctbx_list_next(item)) {
        auto* call = static_cast<LinphoneCall*>(bctbx_list_get_data(item));
        VLOG_INFO("linphone_call_set_speaker_muted(%p, %d)", static_cast<void*>(call), muted);
        // Only 1 mutes; 0 and every other number unmute.
        linphone_call_set_speaker_muted(call, muted == 1);
    }
}

bool LinphoneTransport::isSpeakerMuted() {
    VLOG(1, "Get speaker for all calls");
    if (mCore == nullptr) {
        return false;
    }
    for (const bctbx_list_t* item = linphone_core_get_calls(mCore); item != nullptr; item = bctbx_list_next(item)) {
        auto* call = static_cast<LinphoneCall*>(bctbx_list_get_data(item));
        // One call is enough for true, and a call whose streams are not running counts as muted.
        // With one audible call and a second still ringing the answer is true; without calls it is
        // false.
        if (linphone_call_get_speaker_muted(call) || linphone_call_get_state(call) != LinphoneCallStateStreamsRunning) {
            return true;
        }
    }
    return false;
}

void LinphoneTransport::playLocal(const std::string& filePath) {
    if (mCore != nullptr) {
        linphone_core_play_local(mCore, filePath.c_str());
    }
}

void LinphoneTransport::setupPausedAudioPath(const std::string& filePath) {
    VLOG(1, "LinphoneTransport::setupPausedAudioPath");
    // Kept even without a core: writeMediaConfigEntries() puts it into the configuration as the
    // hold music before the core is made. An empty path is stored too, but leaves a running core's
    // file unchanged.
    mPausedAudioPath = filePath;
    if (mCore == nullptr) {
        VLOG_WARNING("mCore = nullptr");
    } else if (!filePath.empty()) {
        VLOG_INFO("linphone_core_set_play_file(%s)", filePath.c_str());
        linphone_core_set_play_file(mCore, filePath.c_str());
    }
}

void LinphoneTransport::setupIncomingCallAudioPath(const std::string& filePath) {
    VLOG(1, "LinphoneTransport::setupIncomingCallAudioPath");
    // Kept for writeMediaConfigEntries() in the same way, there as the local ring.
    mRingAudioPath = filePath;
    if (mCore == nullptr) {
        VLOG_WARNING("mCore = nullptr");
    } else if (!filePath.empty()) {
        VLOG_INFO("linphone_core_set_ring(%s)", filePath.c_str());
        linphone_core_set_ring(mCore, filePath.c_str());
    }
}

void LinphoneTransport::setRecordFilePath(const std::string& filePath) {
    VLOG_INFO("Recording file path set to: %s", filePath.c_str());
    // Unlike the two sound paths, this one is not stored: set before the core exists, it has no
    // effect.
    if (mCore != nullptr) {
        linphone_core_set_record_file(mCore, filePath.c_str());
    }
}

void LinphoneTransport::enableVibrationOnIncomingCall(bool enable) {
    if (mCore != nullptr) {
        linphone_core_enable_vibration_on_incoming_call(mCore, enable);
    }
}

void LinphoneTransport::enableNativeRinging(bool enable) {
    if (mCore != nullptr) {
        linphone_core_enable_native_ringing(mCore, enable);
    }
}

// An illegal mode is refused with an error line and nothing applied; it is not thrown, as
// this runs on the core thread, where an exception would end the thread.
void LinphoneTransport::setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters) {
    if (!parameters) {
        VLOG_WARNING("LinphoneTransport::setNetworkSimulatorParams without parameters");
        return;
    }
    const NetworkSimulatorParams& given = *parameters;
    // Accepts 0 to 2. The check must precede the name lookup in the log line below, which indexes
    // the array with the mode.
    if (given.mode < 0 || static_cast<size_t>(given.mode) >= kNetworkModeNames.size()) {
        VLOG_ERROR("Illegal network mode");
        return;
    }
    // Zeroed, so a field not filled in below does not carry a random value.
    OrtpNetworkSimulatorParams simulator{};
    simulator.enabled = given.enabled;
    simulator.max_bandwidth = given.maxBandwidth;
    simulator.max_buffer_size = given.maxBufferSize;
    simulator.loss_rate = given.lossRate;
    simulator.latency = static_cast<uint32_t>(given.latencyMs);
    simulator.consecutive_loss_probability = given.consecutiveLossProbability;
    simulator.jitter_burst_density = given.jitterBurstDensity;
    simulator.jitter_strength = given.jitterStrength;
    simulator.rtp_only = given.rtpOnly;
    // Runs to the size of the given pad, so the simulator's pad must hold at least as many
    // entries.
    for (size_t index = 0; index < given.pad.size(); ++index) {
        simulator.pad[index] = static_cast<bool_t>(given.pad[index]);
    }
    // A plain cast: the SDK's mode numbers must equal those of the oRTP enumeration.
    simulator.mode = static_cast<OrtpNetworkSimulatorMode>(given.mode);
    if (given.enabled != 0) {
        const std::string pad(given.pad.begin(), given.pad.end());
        VLOG_INFO("linphone_core_set_network_simulator_params enabled: %s, mode: %s, bandwidth: %f, "
                  "max_buffer_size: %d, latency: %d, loss: %f, cons_loss: %f, jitter_strength: %f, "
                  "jitter_density: %f, pad_packet_loss: %s, rtp_only: %hhu",
                  lowerYesNo(true), kNetworkModeNames[static_cast<size_t>(given.mode)], given.maxBandwidth,
                  given.maxBufferSize, given.latencyMs, given.lossRate, given.consecutiveLossProbability,
                  given.jitterStrength, given.jitterBurstDensity, pad.c_str(), given.rtpOnly);
    } else {
        VLOG_INFO("linphone_core_set_network_simulator_params enabled: %s", lowerYesNo(false));
    }
    // Outside the branch above, so disabled parameters reach the core too, which is how a running
    // simulator is switched off.
    if (mCore != nullptr) {
        linphone_core_set_network_simulator_params(mCore, &simulator);
    }
}

} // namespace vantorel
