#pragma once

// What the call handler sends back: the answers to the call and media requests, the
// notifications about calls, audio devices, DTMF tones and call errors, and the call report
// request it hands to the SDK thread. All are made on the core thread and delivered by the
// output thread.

#include "communication-sdk/AudioStatus.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/ErrorDomain.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/MessageClass.h"
#include "communication-sdk/TunnelSettings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Call;
class Participant;
class VideoSize;
class VideoStatus;

// --- the call-carrying family -------------------------------------------------------------

// The base of the messages that carry one call. As a response it answers the request it is
// made from; as a notification it always carries the id of the call request (CALL), but a
// request id of its own, so it never reaches a request's callback.
class CommonCallResp : public Event {
public:
    CommonCallResp(const RequestPtr& request, std::shared_ptr<Call> call)
        : Event(request), mCall(std::move(call)) {}
    explicit CommonCallResp(std::shared_ptr<Call> call)
        : Event(CommonHeaderType::CALL), mCall(std::move(call)) {}
    ~CommonCallResp() override = default;
    std::string getName() const override { return "CommonCallResp"; }

    std::shared_ptr<Call> getCall() const { return mCall; }

private:
    std::shared_ptr<Call> mCall;
};
using CommonCallRespPtr = std::shared_ptr<CommonCallResp>;

// A statistics report for a call. Periodic reports come every interval while the call
// runs; a call that is not running gets one report at once, with periodic false.
class CallStatisticsResp : public CommonCallResp {
public:
    CallStatisticsResp(const RequestPtr& request, std::shared_ptr<Call> call, bool periodic)
        : CommonCallResp(request, std::move(call)), mPeriodic(periodic) {}
    ~CallStatisticsResp() override = default;
    std::string getName() const override { return "CallStatisticsResp"; }

    bool getPeriodic() const { return mPeriodic; }

private:
    bool mPeriodic;
};
using CallStatisticsRespPtr = std::shared_ptr<CallStatisticsResp>;

// The call state of a participant changed; an empty participant means the change concerns
// the whole call (the local side's conference state). A notification despite its name.
class CallResp : public CommonCallResp {
public:
    CallResp(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant)
        : CommonCallResp(std::move(call)), mParticipant(std::move(participant)) {}
    ~CallResp() override = default;
    std::string getName() const override { return "CallResp"; }

    std::shared_ptr<Participant> getParticipant() const { return mParticipant; }

private:
    std::shared_ptr<Participant> mParticipant;
};
using CallRespPtr = std::shared_ptr<CallResp>;

// --- responses ----------------------------------------------------------------------------

// hasCalls: 1 when the transport's core holds a call, else 0 (also without a core)
VANTOREL_RESPONSE(CoreCallStatusResp, "GetCoreCallResp", (int32_t, HasCalls));
// count: the calls in the transport's core, 0 without a core
VANTOREL_RESPONSE(CoreGetNumberOfCallsResp, "CoreGetNumberOfCallsResp", (uint64_t, Count));
// created: false when the request named no participant
VANTOREL_RESPONSE(CreateEntryForMissedCallResp, "CreateEntryForMissedCallResp", (bool, Created));
VANTOREL_RESPONSE(GetAudioSettingsResp, "GetAudioSettingsResp", (int32_t, Settings));
VANTOREL_RESPONSE(GetAudioStatusResp, "GetAudioStatusResp", (AudioStatusPtr, Status));
// enabled: whether the server turns ICE on
VANTOREL_RESPONSE(GetIceSettingResp, "GetIceSettingResp", (bool, Enabled));
// muted: 1 muted, 0 not muted (also without a core)
VANTOREL_RESPONSE(GetMicrophoneResp, "GetMicrophoneResp", (int32_t, Muted));
// muted: 1 when all calls are muted, 0 otherwise (also without a call or a core)
VANTOREL_RESPONSE(GetSpeakerResp, "GetSpeakerResp", (int32_t, Muted));
VANTOREL_RESPONSE(GetTunnelSettingsResp, "GetTunnelSettingsResp", (TunnelSettings, Settings));
// camera: the index of the camera in use after the change, as the transport reports it
VANTOREL_RESPONSE(SetVideoCameraResp, "SetVideoCameraResp", (int32_t, Camera));
// orientation: as the transport reports it after the change
VANTOREL_RESPONSE(SetVideoOrientationResp, "SetVideoOrientationResp", (int32_t, Orientation));
// enabled: whether the camera is on in the call, as the transport reports it after the change
VANTOREL_RESPONSE(SetVideoStreamEnabledResp, "SetVideoStreamEnabledResp", (bool, Enabled));
// size: the capture size in use
VANTOREL_RESPONSE(GetVideoSizeResp, "GetVideoSizeResp", (std::shared_ptr<VideoSize>, Size));
// sizes: the capture sizes the transport offers
VANTOREL_RESPONSE(GetVideoSizesResp, "GetVideoSizesResp", (std::vector<std::shared_ptr<VideoSize>>, Sizes));
// accepted: whether the transport took the size
VANTOREL_RESPONSE(SetVideoSizeResp, "SetVideoSizeResp", (bool, Accepted));
VANTOREL_RESPONSE(GetVideoStatusResp, "GetVideoStatusResp", (std::shared_ptr<VideoStatus>, Status));
// value: the request's own value, echoed
VANTOREL_RESPONSE(SetMicrophoneResp, "SetMicrophoneResp", (int32_t, Value));
VANTOREL_RESPONSE(SetSpeakerResp, "SetSpeakerResp", (int32_t, Value));
// inCall: 1 when the participant is in a call in one of the states 1 to 7, else 0;
// call: that call, empty when none
VANTOREL_RESPONSE(ParticipantCallStatusResp, "GetParticipantStateResp", (int32_t, InCall),
                  (std::shared_ptr<Call>, Call));

// Acknowledgements: sent once the request has been carried out.
VANTOREL_RESPONSE(MergeCallsResp, "MergeCallsResp");
VANTOREL_RESPONSE(ReloadAudioDevicesResp, "ReloadAudioDevicesResp");
VANTOREL_RESPONSE(ReloadVideoDevicesResp, "ReloadVideoDevicesResp");
VANTOREL_RESPONSE(SendDtmfTonesResp, "SendDtmfTonesResp");
VANTOREL_RESPONSE(SetActiveAudioDevicesResp, "SetActiveAudioDevicesResp");
VANTOREL_RESPONSE(SetActiveVideoDeviceResp, "SetActiveVideoDeviceResp");
VANTOREL_RESPONSE(SetAudioSettingsResp, "SetAudioSettingsResp");
VANTOREL_RESPONSE(SetNetworkSimulatorParamsResp, "SetNetworkSimulatorParamsResp");
VANTOREL_RESPONSE(SetRecordFilePathResp, "SetRecordFilePathResp");
VANTOREL_RESPONSE(SetTunnelSettingsResp, "SetTunnelSettingsResp");
VANTOREL_RESPONSE(SetVideoStaticImageResp, "SetVideoStaticImageResp");
VANTOREL_RESPONSE(StartVideoViewsResp, "StartVideoViewsResp");

// The answer to a "Get" request that carries what its "Set" counterpart carries, under a
// class and name of its own.
#define VANTOREL_GET_RESPONSE(Class, Base, NameText)                                                         \
    class Class : public Base {                                                                              \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        ~Class() override = default;                                                                         \
        std::string getName() const override { return NameText; }                                            \
    };                                                                                                       \
    using Class##Ptr = std::shared_ptr<Class>

VANTOREL_GET_RESPONSE(GetVideoCameraResp, SetVideoCameraResp, "GetVideoCameraResp");
VANTOREL_GET_RESPONSE(GetVideoOrientationResp, SetVideoOrientationResp, "GetVideoOrientationResp");
VANTOREL_GET_RESPONSE(GetVideoStreamEnabledResp, SetVideoStreamEnabledResp, "GetVideoStreamEnabledResp");

#undef VANTOREL_GET_RESPONSE

// --- notifications ------------------------------------------------------------------------

VANTOREL_EVENT(IncomingCall, "IncomingCall", CommonHeaderType::INCOMING_CALL, (std::shared_ptr<Call>, Call));

// The participant's call leg was authenticated: its media are encrypted and the organisation's
// server accepted the peer's DTLS certificate for the peer's account.
VANTOREL_EVENT(CallAuthenticated, "CallAuthenticated", CommonHeaderType::CALL_AUTHENTICATED,
               (std::shared_ptr<Call>, Call), (std::shared_ptr<Participant>, Participant));

// An operation on the call failed. error: 0 answer and 1 reject of an unknown call, 2 a state
// update for an unknown call, 3 a call without participants, 4 adding participants refused,
// 5 hang-up refused, 6 pause and 7 resume impossible, 8 conference not created.
// A notification despite its name.
VANTOREL_EVENT(CallErrorResp, "CallErrorResp", CommonHeaderType::CALL_ERROR, (std::shared_ptr<Call>, Call),
               (int32_t, Error));

// A recoverable error of the SDK for the application; no component of the SDK sends it.
class NonFatalError : public Event {
public:
    using Parameters = std::map<std::string, std::string>;

    NonFatalError(int32_t code, std::string text, Parameters parameters)
        : Event(CommonHeaderType::NON_FATAL_ERROR), mText(std::move(text)), mCode(code),
          mParameters(std::move(parameters)) {}
    ~NonFatalError() override = default;
    std::string getName() const override { return "NonFatalError"; }

    std::string getText() const { return mText; }
    // always the SDK's domain
    ErrorDomain getDomain() const { return mDomain; }
    int32_t getCode() const { return mCode; }
    Parameters getParameters() const { return mParameters; }

private:
    std::string mText;
    ErrorDomain mDomain = ErrorDomainSDK;
    int32_t mCode;
    Parameters mParameters;
};
using NonFatalErrorPtr = std::shared_ptr<NonFatalError>;

// The audio device list or the active device changed.
VANTOREL_EVENT(AudioStatusUpdated, "AudioStatusUpdated", CommonHeaderType::AUDIO_STATUS_UPDATED,
               (AudioStatusPtr, Status));

// digit: the DTMF tone received from the peer
VANTOREL_EVENT(DtmfReceived, "DtmfReceived", CommonHeaderType::DTMF_RECEIVED, (char, Digit));

// --- request made by the call handler -----------------------------------------------------

// The report of an ended call, sent to the server from the SDK thread.
// report: the call report as a JSON document
VANTOREL_REQUEST(SendCallReportReq, "SendCallReportReq", CommonHeaderType::CALL_REPORT_STATUS,
                 RequestThread::Sdk, (std::string, CallId), (std::string, Report));

} // namespace vantorel
