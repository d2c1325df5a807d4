// The transport's pure mappings (audio devices, why a call ended) and the media and call
// settings it gives a real core.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "communication-sdk/NetworkSimulatorParams.h"
#include "communication-sdk/ParticipantType.h"
#include "transports/linphone/LinphoneTransport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::SipCore;
using testing::Return;

// Raw types are plain integers so that values outside the mapping can be tried. Neighbouring types
// share a result, such as 1 and 2 or 9 and 10, and values like 12 and -1 give Unknown instead of
// an error.
TEST(LinphoneTransportAudioDeviceMapping, MapsLiblinphoneTypes) {
    const std::pair<int32_t, AudioDeviceType> cases[] = {
        {0, AudioDeviceTypeUnknown},       {1, AudioDeviceTypePhone},        {2, AudioDeviceTypePhone},
        {3, AudioDeviceTypeSpeaker},       {4, AudioDeviceTypeBluetooth},    {5, AudioDeviceTypeBluetooth},
        {6, AudioDeviceTypeUnknown},       {7, AudioDeviceTypeUnknown},      {8, AudioDeviceTypeUnknown},
        {9, AudioDeviceTypeWiredHeadset},  {10, AudioDeviceTypeWiredHeadset}, {11, AudioDeviceTypeUnknown},
        {12, AudioDeviceTypeUnknown},      {-1, AudioDeviceTypeUnknown},
    };
    for (const auto& [linphoneType, expected] : cases) {
        SCOPED_TRACE(linphoneType);
        EXPECT_EQ(LinphoneTransport::toAudioDeviceType(linphoneType), expected);
    }
}

TEST(LinphoneTransportAudioDeviceMapping, DisplayNameDropsTheLastTrailingPart) {
    // A part is dropped if it opens with " (" or "--{" and its closing bracket ends the name.
    // "(only)" stays because no space comes before the bracket, and "Card (open" because nothing
    // closes it. One part goes per call: "(pulse) --{x}" loses "--{x}" but keeps "(pulse) " with
    // its trailing space.
    const std::pair<std::string, std::string> cases[] = {
        {"Microphone (Realtek Audio)", "Microphone"},
        {"Headset--{0.0.1.00000000}", "Headset"},
        {"Line In", "Line In"},
        {"Speakers (A) (B)", "Speakers (A)"},
        {"Built-in Audio Analog Stereo (pulse) --{x}", "Built-in Audio Analog Stereo (pulse) "},
        {"(only)", "(only)"},
        {" ()", ""},
        {"--{}", ""},
        {"Card (open", "Card (open"},
        {"Card--{open", "Card--{open"},
        {"", ""},
    };
    for (const auto& [deviceName, expected] : cases) {
        SCOPED_TRACE(deviceName);
        EXPECT_EQ(LinphoneTransport::audioDeviceDisplayName(deviceName), expected);
    }
}

TEST(LinphoneTransportCallEndedReason, FollowsReasonStatusDirectionAndPartyType) {
    // Reason, status and type are int32_t and not enums, so that rows can hold numbers no enum
    // value has.
    struct Case {
        int32_t reason;
        int32_t status;
        bool incoming;
        int32_t type;
        CallEndedReason expected;
    };
    // The reason alone rarely settles the result. Busy with Aborted is Busy for an incoming call
    // but CallMissed for an outgoing one, and Busy with Missed depends on the party: CallMissed
    // for TavimoUser, Busy for SipPhone. Unknown is an Error for TavimoUser and Normal for
    // SipPhone, while NotAcceptable gives NotEncrypted for both. The last rows mark the edge of
    // the known reasons: 25 is still an Error, 26 and -1 become Unknown.
    const Case cases[] = {
        {LinphoneReasonNone, LinphoneCallSuccess, true, TavimoUser, CallEndedReasonNormal},
        {LinphoneReasonNone, LinphoneCallAcceptedElsewhere, true, TavimoUser, CallEndedReasonCallAcceptedElsewhere},
        {LinphoneReasonNone, LinphoneCallAborted, false, TavimoUser, CallEndedReasonCalleeNotReached},
        {LinphoneReasonNone, LinphoneCallMissed, true, TavimoUser, CallEndedReasonCallMissed},
        {LinphoneReasonNone, LinphoneCallDeclined, true, TavimoUser, CallEndedReasonNormal},
        {LinphoneReasonNoResponse, LinphoneCallMissed, true, TavimoUser, CallEndedReasonCallMissed},
        {LinphoneReasonNotAnswered, LinphoneCallMissed, true, TavimoUser, CallEndedReasonCallMissed},
        {LinphoneReasonNotAnswered, LinphoneCallAborted, false, TavimoUser, CallEndedReasonCalleeNotReached},
        {LinphoneReasonDeclined, LinphoneCallDeclined, false, TavimoUser, CallEndedReasonCallRejected},
        {LinphoneReasonBusy, LinphoneCallAborted, true, TavimoUser, CallEndedReasonBusy},
        {LinphoneReasonBusy, LinphoneCallAborted, false, TavimoUser, CallEndedReasonCallMissed},
        {LinphoneReasonBusy, LinphoneCallMissed, true, TavimoUser, CallEndedReasonCallMissed},
        {LinphoneReasonBusy, LinphoneCallMissed, false, SipPhone, CallEndedReasonBusy},
        {LinphoneReasonDoNotDisturb, LinphoneCallDeclinedElsewhere, true, TavimoUser,
         CallEndedReasonCallRejectedElsewhere},
        {LinphoneReasonDoNotDisturb, LinphoneCallDeclined, true, TavimoUser, CallEndedReasonBusy},
        {LinphoneReasonTemporarilyUnavailable, LinphoneCallSuccess, false, TavimoUser, CallEndedReasonBusy},
        {LinphoneReasonUnknown, LinphoneCallSuccess, false, TavimoUser, CallEndedReasonError},
        {LinphoneReasonUnknown, LinphoneCallSuccess, false, SipPhone, CallEndedReasonNormal},
        {LinphoneReasonForbidden, LinphoneCallSuccess, false, SipPhone, CallEndedReasonError},
        {LinphoneReasonIOError, LinphoneCallSuccess, true, TavimoUser, CallEndedReasonError},
        {LinphoneReasonNotAcceptable, LinphoneCallSuccess, false, TavimoUser, CallEndedReasonNotEncrypted},
        {LinphoneReasonNotAcceptable, LinphoneCallSuccess, false, SipPhone, CallEndedReasonNotEncrypted},
        {LinphoneReasonTransferred, LinphoneCallSuccess, true, TavimoUser, CallEndedReasonError},
        {25, LinphoneCallSuccess, true, TavimoUser, CallEndedReasonError},
        {26, LinphoneCallSuccess, true, TavimoUser, CallEndedReasonUnknown},
        {-1, LinphoneCallSuccess, true, TavimoUser, CallEndedReasonUnknown},
    };
    for (const Case& entry : cases) {
        // The four inputs name the failing row, as the table has no labels.
        SCOPED_TRACE(std::to_string(entry.reason) + "/" + std::to_string(entry.status) + "/" +
                     std::to_string(entry.incoming) + "/" + std::to_string(entry.type));
        EXPECT_EQ(LinphoneTransport::callEndedReason(entry.reason, entry.status, entry.incoming, entry.type),
                  entry.expected);
    }
}

TEST(LinphoneTransportCallEndedReason, LogsTheNamesOfItsInputsAndResult) {
    // The log has to exist before the calls, since it is their output that the test reads.
    test::LogLines log;
    LinphoneTransport::callEndedReason(LinphoneReasonBusy, LinphoneCallMissed, true, SipPhone);
    // Both numbers lie outside the known values, so each is logged as UNKNOWN and the call still
    // returns a result.
    LinphoneTransport::callEndedReason(40, 9, true, TavimoUser);
    // The call is incoming and missed, yet the result is Busy and not CallMissed, because the
    // party is a SipPhone. The logged name starts with "get", unlike the method's, which matters
    // when searching the log.
    EXPECT_TRUE(log.has("LinphoneTransport::getCallEndedReason: LinphoneReasonBusy + LinphoneCallMissed -> "
                        "CallEndedReasonBusy"));
    EXPECT_TRUE(log.has("LinphoneTransport::getCallEndedReason: UNKNOWN + UNKNOWN -> CallEndedReasonUnknown"));
}

// Settings that need no core keep what they are given for the next core.
TEST(LinphoneTransportMediaWithoutCore, AnswersAsNoCoreAndWarnsForTheCallSounds) {
    test::LogLines log;
    LinphoneTransport transport(CoreTypeLegacy, "", "", nullptr);
    transport.setupPausedAudioPath("/tmp/hold.wav");
    transport.setupIncomingCallAudioPath("/tmp/ring.wav");
    // One warning for each of the two sound paths. The count is taken before the getters run, so
    // it says nothing about them.
    EXPECT_EQ(log.count("mCore = nullptr"), 2u);
    EXPECT_FALSE(transport.isMicrophoneMuted());
    EXPECT_FALSE(transport.isSpeakerMuted());
    EXPECT_TRUE(transport.getAudioDeviceList().empty());
    // Both pointers start out filled, so the checks below prove that the call clears them and does
    // not just leave them alone.
    auto playback = std::make_shared<AudioDevice>();
    auto recording = std::make_shared<AudioDevice>();
    transport.getActiveAudioDevices(playback, recording);
    EXPECT_FALSE(playback);
    EXPECT_FALSE(recording);
}

class LinphoneTransportMediaTest : public test::AliceCoreTest {
protected:
    // The audio payload types' MIME types in the core's order, each with its state.
    std::vector<std::string> audioPayloads() const {
        std::vector<std::string> names;
        bctbx_list_t* payloads = linphone_core_get_audio_payload_types(core);
        for (const bctbx_list_t* item = payloads; item != nullptr; item = bctbx_list_next(item)) {
            auto* payload = static_cast<LinphonePayloadType*>(bctbx_list_get_data(item));
            // The mark after the name carries the state, "+" for enabled and "-" for disabled, so
            // one string comparison checks a type's place and state together.
            names.push_back(std::string(linphone_payload_type_get_mime_type(payload)) +
                            (linphone_payload_type_enabled(payload) ? "+" : "-"));
        }
        // The caller owns the list and a reference to each payload type in it, so both are given
        // back. The cast is needed because the list's free function takes a void pointer.
        bctbx_list_free_with_data(payloads, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
        return names;
    }
};

TEST_F(LinphoneTransportMediaTest, OpusGoesFirstWithItsFormatForPreferenceZeroAndLastDisabledForTwo) {
    // This handle refers to the core's own payload type, so the formats that configureAudio sets
    // can be read through it later. Its reference is returned at the end of the test.
    LinphonePayloadType* opus = linphone_core_get_payload_type(core, "opus", 48000, 2);
    ASSERT_NE(opus, nullptr) << "this liblinphone has no opus";
    // Reordering replaces the core's whole list, so the size is compared after the changes to show
    // that no payload type got lost.
    const size_t count = audioPayloads().size();

    ON_CALL(*alice.calls, getAudioSettings()).WillByDefault(Return(static_cast<AudioSettings>(0)));
    alice.transport->configureAudio();
    std::vector<std::string> payloads = audioPayloads();
    ASSERT_EQ(payloads.size(), count);
    EXPECT_EQ(payloads.front(), "opus+");
    EXPECT_STREQ(linphone_payload_type_get_recv_fmtp(opus), "cbr=1; useinbandfec=1");
    EXPECT_STREQ(linphone_payload_type_get_send_fmtp(opus), "cbr=1; useinbandfec=1");

    // A later ON_CALL takes the place of the earlier one, and configureAudio asks for the setting
    // at each call, so the same core can go through the preferences in turn.
    ON_CALL(*alice.calls, getAudioSettings()).WillByDefault(Return(static_cast<AudioSettings>(2)));
    alice.transport->configureAudio();
    payloads = audioPayloads();
    ASSERT_EQ(payloads.size(), count);
    EXPECT_EQ(payloads.back(), "opus-");
    EXPECT_TRUE(log.has("LinphoneTransport::configureAudio: 2"));

    // Preference 1 comes after 2 on purpose: opus is disabled at this point, so "opus+" shows that
    // it is switched on again while it stays last.
    ON_CALL(*alice.calls, getAudioSettings()).WillByDefault(Return(static_cast<AudioSettings>(1)));
    alice.transport->configureAudio();
    EXPECT_EQ(audioPayloads().back(), "opus+");
    linphone_payload_type_unref(opus);
}

TEST_F(LinphoneTransportMediaTest, Vp8IsEnabledAndTheOrderKept) {
    // The -1 tells liblinphone to ignore the channel count, which has no meaning for video.
    LinphonePayloadType* vp8 = linphone_core_get_payload_type(core, "VP8", 90000, -1);
    ASSERT_NE(vp8, nullptr) << "this liblinphone has no VP8";
    // Disabled first, so that the check below can pass only if configureVideo enables it.
    linphone_payload_type_enable(vp8, false);
    // Only names are gathered, without the state, because the state of VP8 is meant to change
    // while the order is not.
    auto order = [this] {
        std::vector<std::string> names;
        bctbx_list_t* payloads = linphone_core_get_video_payload_types(core);
        for (const bctbx_list_t* item = payloads; item != nullptr; item = bctbx_list_next(item)) {
            names.emplace_back(linphone_payload_type_get_mime_type(static_cast<LinphonePayloadType*>(bctbx_list_get_data(item))));
        }
        bctbx_list_free_with_data(payloads, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
        return names;
    };
    const std::vector<std::string> before = order();
    alice.transport->configureVideo();
    EXPECT_TRUE(linphone_payload_type_enabled(vp8));
    EXPECT_EQ(order(), before);
    linphone_payload_type_unref(vp8);
}

TEST_F(LinphoneTransportMediaTest, MicrophoneAndSpeakerWithoutCalls) {
    alice.transport->setMicrophoneMuted(true);
    EXPECT_FALSE(linphone_core_mic_enabled(core));
    EXPECT_TRUE(alice.transport->isMicrophoneMuted());
    alice.transport->setMicrophoneMuted(false);
    EXPECT_FALSE(alice.transport->isMicrophoneMuted());
    // Without a call there is no speaker to mute: the request leaves no trace and the answer stays
    // false. The microphone differs, since its state is kept in the core itself.
    alice.transport->setSpeakerMuted(1);
    EXPECT_FALSE(alice.transport->isSpeakerMuted());
}

TEST_F(LinphoneTransportMediaTest, CallSoundsAndRecordFileReachTheCore) {
    alice.transport->setupPausedAudioPath("/tmp/hold.wav");
    alice.transport->setupIncomingCallAudioPath("/tmp/ring.wav");
    // None of these files is created by the test. Setting a path only stores it, and the getters
    // return the same text.
    alice.transport->setRecordFilePath("/tmp/record.wav");
    EXPECT_STREQ(linphone_core_get_play_file(core), "/tmp/hold.wav");
    EXPECT_STREQ(linphone_core_get_ring(core), "/tmp/ring.wav");
    EXPECT_STREQ(linphone_core_get_record_file(core), "/tmp/record.wav");
    EXPECT_TRUE(log.has("linphone_core_set_play_file(/tmp/hold.wav)"));
    EXPECT_TRUE(log.has("linphone_core_set_ring(/tmp/ring.wav)"));
    EXPECT_TRUE(log.has("Recording file path set to: /tmp/record.wav"));
}

// The core thread must not die of a wrong mode: the error is logged and the settings stay.
TEST_F(LinphoneTransportMediaTest, AnIllegalNetworkModeIsRefusedWithoutThrowing) {
    // A legal set goes in first, with values that can be told apart, so that there is something to
    // lose when the illegal ones follow. Mode 1 is Outbound, as the log line shows.
    auto parameters = std::make_shared<NetworkSimulatorParams>();
    parameters->enabled = 1;
    parameters->mode = 1;
    parameters->latencyMs = 120;
    parameters->lossRate = 2.5f;
    parameters->maxBandwidth = 64000;
    parameters->rtpOnly = 1;
    alice.transport->setNetworkSimulatorParams(parameters);
    EXPECT_TRUE(log.mentions("linphone_core_set_network_simulator_params enabled: yes, mode: Outbound, "
                             "bandwidth: 64000.000000"));

    // One value from each side of the legal modes.
    for (const int32_t mode : {3, -1}) {
        SCOPED_TRACE(mode);
        auto illegal = std::make_shared<NetworkSimulatorParams>();
        illegal->mode = mode;
        EXPECT_NO_THROW(alice.transport->setNetworkSimulatorParams(illegal));
        EXPECT_TRUE(log.mentionsAtLevel(0, "Illegal network mode"));
        const OrtpNetworkSimulatorParams* applied = linphone_core_get_network_simulator_params(core);
        // The values of the first set must all still be there. A set that was written field by
        // field before its mode was checked would show up here, for instance as a latency other
        // than 120.
        EXPECT_EQ(applied->enabled, 1);
        EXPECT_EQ(applied->mode, OrtpNetworkSimulatorOutbound);
        EXPECT_EQ(applied->latency, 120u);
        EXPECT_FLOAT_EQ(applied->loss_rate, 2.5f);
        EXPECT_EQ(applied->rtp_only, 1);
    }

    // The earlier set again with just enabled changed. That it is applied shows that the refusals
    // did not stop later settings.
    parameters->enabled = 0;
    alice.transport->setNetworkSimulatorParams(parameters);
    EXPECT_TRUE(log.has("linphone_core_set_network_simulator_params enabled: no"));
    EXPECT_EQ(linphone_core_get_network_simulator_params(core)->enabled, 0);
}

// The devices are whatever this machine offers (none or a dummy in CI): the listing and the
// active pair must agree with liblinphone, and an unknown id selects nothing.
TEST_F(LinphoneTransportMediaTest, DevicesAgreeWithTheCoreAndAnUnknownIdSelectsNothing) {
    const auto devices = alice.transport->getAudioDeviceList();
    bctbx_list_t* linphoneDevices = linphone_core_get_extended_audio_devices(core);
    // The sizes are compared with liblinphone's extended list, so a machine without devices passes
    // with 0 on both sides, and the loop below then checks nothing.
    EXPECT_EQ(devices.size(), bctbx_list_size(linphoneDevices));
    bctbx_list_free_with_data(linphoneDevices, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    for (const auto& device : devices) {
        SCOPED_TRACE(device->fullName);
        EXPECT_EQ(device->name, LinphoneTransport::audioDeviceDisplayName(device->fullName));
        EXPECT_EQ(device->type, LinphoneTransport::toAudioDeviceType(device->rawType));
        // No call is running, so no device is marked active.
        EXPECT_FALSE(device->isActive);
    }

    std::shared_ptr<AudioDevice> playback;
    std::shared_ptr<AudioDevice> recording;
    alice.transport->getActiveAudioDevices(playback, recording);
    const LinphoneAudioDevice* output = linphone_core_get_output_audio_device(core);
    // The core may have no output device, in which case the empty string stands for none. The id
    // is copied because the device is fetched again after the change.
    const std::string outputBefore = output != nullptr ? linphone_audio_device_get_id(output) : "";
    auto unknown = std::make_shared<AudioDevice>();
    unknown->id = "no such device";
    // The unknown id is given for playback and recording alike, so neither lookup can find a
    // device.
    alice.transport->setActiveAudioDevices(unknown, unknown);
    output = linphone_core_get_output_audio_device(core);
    EXPECT_EQ(output != nullptr ? linphone_audio_device_get_id(output) : "", outputBefore);
    // This line would mean that a device had been picked for the id, so its absence backs up the
    // unchanged output above.
    EXPECT_FALSE(log.mentions("LinphoneTransport::setAudioDeviceById("));
    // This depends on the machine: it is checked only if one device serves both directions, and
    // skipped if either is missing or the ids differ.
    if (playback && recording && playback->id == recording->id) {
        EXPECT_TRUE(log.has("Active multi device: " + playback->id));
    }
}

} // namespace
} // namespace vantorel
