#pragma once

// Requests that read and change the audio and video devices, microphone and speaker,
// camera, video size, orientation, views and streams, the tunnel and ICE settings, the
// call sounds, the network simulator and the call recording path. All go to the core
// thread, where the call handler applies them to the transport.

#include "communication-sdk/MessageClass.h"
#include "communication-sdk/TunnelModeOverride.h"
#include "communication-sdk/TunnelSipOverride.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantorel {

class AudioDevice;
class AudioResources;
class Call;
class NetworkSimulatorParams;
class Participant;
class VideoDevice;
class VideoSize;

// 0 on, 1 muted
enum MicrophoneState : int32_t;
// 0 on, 1 muted
enum SpeakerState : int32_t;
// 0 puts the opus codec first, any other value last, 2 disables it
enum AudioSettings : int32_t;

// --- requests without fields --------------------------------------------------------------

VANTOREL_REQUEST(GetMicrophoneReq, "GetMicrophoneReq", CommonHeaderType::GET_MICROPHONE, RequestThread::Core);
VANTOREL_REQUEST(GetSpeakerReq, "GetSpeakerReq", CommonHeaderType::GET_SPEAKER, RequestThread::Core);
VANTOREL_REQUEST(GetTunnelSettingsReq, "GetTunnelSettingsReq", CommonHeaderType::GET_TUNNEL_SETTINGS,
                 RequestThread::Core);
VANTOREL_REQUEST(GetIceSettingReq, "GetIceSettingReq", CommonHeaderType::GET_ICE_SETTING,
                 RequestThread::Core);
VANTOREL_REQUEST(GetAudioSettingsReq, "GetAudioSettingsReq", CommonHeaderType::GET_AUDIO_SETTINGS,
                 RequestThread::Core);
// Posted after a settings download so that the call handler applies the new settings.
VANTOREL_REQUEST(SettingsUpdatedReq, "SettingsUpdatedReq", CommonHeaderType::SETTINGS_UPDATED,
                 RequestThread::Core);
VANTOREL_REQUEST(GetVideoCameraReq, "GetVideoCameraReq", CommonHeaderType::GET_VIDEO_CAMERA,
                 RequestThread::Core);
VANTOREL_REQUEST(GetVideoOrientationReq, "GetVideoOrientationReq", CommonHeaderType::GET_VIDEO_ORIENTATION,
                 RequestThread::Core);
VANTOREL_REQUEST(GetVideoStatusReq, "GetVideoStatusReq", CommonHeaderType::GET_VIDEO_STATUS,
                 RequestThread::Core);
VANTOREL_REQUEST(GetAudioStatusReq, "GetAudioStatusReq", CommonHeaderType::GET_AUDIO_STATUS,
                 RequestThread::Core);
VANTOREL_REQUEST(ReloadVideoDevicesReq, "ReloadVideoDevicesReq", CommonHeaderType::RELOAD_VIDEO_DEVICES,
                 RequestThread::Core);
VANTOREL_REQUEST(GetVideoSizesReq, "GetVideoSizesReq", CommonHeaderType::GET_VIDEO_SIZES,
                 RequestThread::Core);
VANTOREL_REQUEST(GetVideoSizeReq, "GetVideoSizeReq", CommonHeaderType::GET_VIDEO_SIZE, RequestThread::Core);
VANTOREL_REQUEST(ReloadAudioDevicesReq, "ReloadAudioDevicesReq", CommonHeaderType::RELOAD_AUDIO_DEVICES,
                 RequestThread::Core);

// --- requests with fields -----------------------------------------------------------------

VANTOREL_REQUEST(SetMicrophoneReq, "SetMicrophoneReq", CommonHeaderType::SET_MICROPHONE, RequestThread::Core,
                 (MicrophoneState, State));

VANTOREL_REQUEST(SetSpeakerReq, "SetSpeakerReq", CommonHeaderType::SET_SPEAKER, RequestThread::Core,
                 (SpeakerState, State));

VANTOREL_REQUEST(SetTunnelSettingsReq, "SetTunnelSettingsReq", CommonHeaderType::SET_TUNNEL_SETTINGS,
                 RequestThread::Core, (TunnelModeOverride, ModeOverride), (TunnelSipOverride, SipOverride));

VANTOREL_REQUEST(SetAudioSettingsReq, "SetAudioSettingsReq", CommonHeaderType::SET_AUDIO_SETTINGS,
                 RequestThread::Core, (AudioSettings, Settings));

// The sound files that the application chose, by sound kind.
VANTOREL_REQUEST(SetAudioResourcesReq, "SetAudioResourcesReq", CommonHeaderType::SET_AUDIO_RESOURCES,
                 RequestThread::Core, (std::shared_ptr<AudioResources>, Resources));

// Native window handles that the transport draws the received video and the local preview
// into; both empty stops the views.
VANTOREL_REQUEST(StartVideoViewsReq, "StartVideoViewsReq", CommonHeaderType::START_VIDEO_VIEWS,
                 RequestThread::Core, (void*, FirstView), (void*, SecondView));

// With switch set the call handler ignores the number and toggles between cameras 0 and 1.
class SetVideoCameraReq : public Request {
public:
    static constexpr RequestThread targetThread = RequestThread::Core;
    // switch to the other camera
    SetVideoCameraReq() : SetVideoCameraReq(0, true) {}
    explicit SetVideoCameraReq(int32_t camera) : SetVideoCameraReq(camera, false) {}
    ~SetVideoCameraReq() override = default;
    std::string getName() const override { return "SetVideoCameraReq"; }

    int32_t getCamera() const { return mCamera; }
    bool getSwitch() const { return mSwitch; }

private:
    SetVideoCameraReq(int32_t camera, bool switchCamera)
        : Request(CommonHeaderType::SET_VIDEO_CAMERA), mCamera(camera), mSwitch(switchCamera) {}

    int32_t mCamera;
    bool mSwitch;
};
using SetVideoCameraReqPtr = std::shared_ptr<SetVideoCameraReq>;

// orientation: handed to the transport unchanged
VANTOREL_REQUEST(SetVideoOrientationReq, "SetVideoOrientationReq", CommonHeaderType::SET_VIDEO_ORIENTATION,
                 RequestThread::Core, (int32_t, Orientation));

// enabled: whether the outgoing video stream is on
VANTOREL_REQUEST(SetVideoStreamEnabledReq, "SetVideoStreamEnabledReq",
                 CommonHeaderType::SET_VIDEO_STREAM_ENABLED, RequestThread::Core,
                 (std::shared_ptr<Call>, Call), (std::shared_ptr<Participant>, Participant), (bool, Enabled));

VANTOREL_REQUEST(GetVideoStreamEnabledReq, "GetVideoStreamEnabledReq",
                 CommonHeaderType::GET_VIDEO_STREAM_ENABLED, RequestThread::Core,
                 (std::shared_ptr<Call>, Call), (std::shared_ptr<Participant>, Participant));

VANTOREL_REQUEST(SetActiveVideoDeviceReq, "SetActiveVideoDeviceReq",
                 CommonHeaderType::SET_ACTIVE_VIDEO_DEVICE, RequestThread::Core,
                 (std::shared_ptr<VideoDevice>, Device));

VANTOREL_REQUEST(SetVideoSizeReq, "SetVideoSizeReq", CommonHeaderType::SET_VIDEO_SIZE, RequestThread::Core,
                 (std::shared_ptr<VideoSize>, Size));

// An empty device leaves that direction as it is.
VANTOREL_REQUEST(SetActiveAudioDevicesReq, "SetActiveAudioDevicesReq",
                 CommonHeaderType::SET_ACTIVE_AUDIO_DEVICES, RequestThread::Core,
                 (std::shared_ptr<AudioDevice>, PlaybackDevice),
                 (std::shared_ptr<AudioDevice>, RecordingDevice));

// image path: the picture sent in place of the camera picture
VANTOREL_REQUEST(SetVideoStaticImageReq, "SetVideoStaticImageReq", CommonHeaderType::SET_VIDEO_STATIC_IMAGE,
                 RequestThread::Core, (std::string, ImagePath));

VANTOREL_REQUEST(SetNetworkSimulatorParamsReq, "SetNetworkSimulatorParamsReq",
                 CommonHeaderType::SET_NETWORK_SIMULATOR_PARAMS, RequestThread::Core,
                 (std::shared_ptr<NetworkSimulatorParams>, Parameters));

// The lower-case s of the name is the name the log has always shown.
VANTOREL_REQUEST(SetRecordFilePathReq, "setRecordFilePathReq", CommonHeaderType::SET_RECORD_FILE_PATH,
                 RequestThread::Core, (std::string, Path));

} // namespace vantorel
