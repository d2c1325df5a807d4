#pragma once

#include "communication-sdk/CallState.h"
#include "communication-sdk/CallStatisticsRecord.h"
#include "communication-sdk/Request.h"
#include "communication-sdk/TunnelSettings.h"
#include "handlers/calls/CallCallbackHandler.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class AnswerReq;
class AudioDevice;
class AudioResources;
class AudioStatus;
class Call;
class CallActionReq;
class CallReq;
class CallStatisticsReq;
class ConferenceReq;
class CoreCallStatusReq;
class CoreNumberOfCallsReq;
class CreateEntryForMissedCallReq;
class Database;
class Event;
class EventSender;
class GetAudioSettingsReq;
class GetAudioStatusReq;
class GetIceSettingReq;
class GetMicrophoneReq;
class GetSpeakerReq;
class GetTunnelSettingsReq;
class GetVideoCameraReq;
class GetVideoOrientationReq;
class GetVideoSizeReq;
class GetVideoSizesReq;
class GetVideoStatusReq;
class GetVideoStreamEnabledReq;
class LogUploadHandler;
class MergeCallsReq;
class MessengerImpl;
class Participant;
class ParticipantCallStatusReq;
class RejectReq;
class ReloadAudioDevicesReq;
class ReloadVideoDevicesReq;
class RequestRouter;
class SendDtmfTonesReq;
class SetActiveAudioDevicesReq;
class SetActiveVideoDeviceReq;
class SetAudioResourcesReq;
class SetAudioSettingsReq;
class SetMicrophoneReq;
class SetNetworkSimulatorParamsReq;
class SetRecordFilePathReq;
class SetSpeakerReq;
class SetTunnelSettingsReq;
class SetVideoCameraReq;
class SetVideoOrientationReq;
class SetVideoSizeReq;
class SetVideoStaticImageReq;
class SetVideoStreamEnabledReq;
class SettingsUpdatedReq;
class StartVideoViewsReq;
class Time;
class TransportBase;
class UserDataWasUpdated;
class VideoDevice;
class VideoStatus;

// The call work of the core thread. It registers one function per call request type with
// the request router when it is built, keeps the list of the calls it handles, drives each
// participant through the call states that the transport reports and tells the application
// of every change. The core thread calls its request functions, the transport calls its
// callbacks from inside its iteration, and the core thread asks isIdle on every turn of its
// loop and runs periodicCheck from it: everything runs on the core thread, so it has no lock.
class CallHandler : public CallCallbackHandler {
public:
    using CallPtr = std::shared_ptr<Call>;
    using ParticipantPtr = std::shared_ptr<Participant>;

    // One listed call and the per-call work that waits on the periodic pass.
    struct CallEntry {
        CallPtr call;
        RequestPtr statisticsRequest;
        int32_t secondsUntilStatistics = 0;
        bool statisticsActive = false;
        std::map<ParticipantPtr, std::string> pendingDtmfTones;
        // Per participant, the newest statistics samples, oldest first.
        std::map<ParticipantPtr, std::deque<CallStatisticsRecord>> statisticsHistory;
    };

    CallHandler(std::shared_ptr<MessengerImpl> engine, const std::shared_ptr<RequestRouter>& router,
                std::shared_ptr<EventSender> eventSender);
    ~CallHandler() override;

    CallHandler(const CallHandler&) = delete;
    CallHandler& operator=(const CallHandler&) = delete;

    virtual void setTransport(std::shared_ptr<TransportBase> transport);
    virtual void setDatabase(std::shared_ptr<Database> database);
    // True when the handler lists no call; part of the core thread's busy test.
    virtual bool isIdle();
    // The periodic pass, run on every turn of the core loop: statistics, their timed reports
    // and the time-outs once per second, one pending DTMF text each time.
    virtual void periodicCheck();

    // ---- The call list ----
    void addCall(const CallPtr& call);
    CallEntry* findCall(const CallPtr& call);
    bool findCallByTransportId(const std::string& transportId, CallPtr& call, ParticipantPtr& participant);
    void removeCall(const CallPtr& call);
    bool hasCalls() const;
    void callStatusUpdate(const CallPtr& call, const ParticipantPtr& participant, CallState status);
    void pauseCall(const CallPtr& call, const ParticipantPtr& participant);
    void resumeCall(const CallPtr& call, const ParticipantPtr& participant);
    void hangupCall(const CallPtr& call, const ParticipantPtr& participant, bool reportErrors);
    void checkCallTimeouts();
    // Whether the calls' log lines are recorded for upload (the server's UploadCallErrorLogs
    // feature): makes or drops the recorder as the feature now says.
    bool isLogRecordingEnabled();
    void sendCallUpdate(const CallPtr& call, const ParticipantPtr& participant);

    // ---- Call records, statistics and call reports ----
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
    // The samples kept per participant: about five minutes of a call.
    static constexpr std::size_t maxStatisticsSamples = 300;
    // Where the periodic pass reads the time; the steady clock unless replaced. The pass's
    // second starts anew at the replacement.
    void setSteadyClock(SteadyClock clock);
    // The call's row in the call history, one per participant's SIP call; without a time, now.
    void startCallStream(const std::string& streamId, const std::string& callId, const std::string& userId,
                         bool outgoing, const std::shared_ptr<Time>& time = nullptr);
    void endCallStream(const std::string& streamId, CallEndedReason reason,
                       const std::shared_ptr<Time>& time = nullptr);
    void setCallStreamOutgoing(const std::string& streamId, int outgoing);
    // Samples every listed leg that has not ended into its call's history.
    void collectCallStatistics();
    // The 0 to 100 score of a sample, from its measurements and the score it held before.
    static void computeCallQuality(CallStatisticsRecord& record);
    void checkCallStatisticsTimers();
    // Hands at most one participant's waiting tones to the transport.
    void sendPendingDtmfTones();
    // The report of the participant's ended leg, as sendCallReport sends it.
    std::string makeCallReport(const CallPtr& call, const ParticipantPtr& participant);
    // Has the report uploaded by the SDK thread.
    void sendCallReport(const CallPtr& call, const ParticipantPtr& participant);

    // ---- Call settings ----
    // Built afresh from the domain's tunnel row and the user's overrides; the defaults
    // without a row or a database.
    TunnelSettings getTunnelSettings();
    // "auto" and "enable", exactly; anything else is a disabled tunnel.
    static TunnelMode tunnelModeFromString(const std::string& text);
    bool isIceEnabled();
    // Hands the tunnel settings and the ICE switch to the transport and has it apply them.
    void updateSettingsForTransport();

    // ---- Audio and video devices ----
    using AudioDevices = std::vector<std::shared_ptr<AudioDevice>>;
    using VideoDevices = std::vector<std::shared_ptr<VideoDevice>>;
    // The audio devices the application is shown under the engine's policy: 1 only the
    // "AAudio:" devices, 2 every device that plays or records, any other only those that
    // play; under 0 and 2 the last phone device goes to the end and is hidden behind a wired
    // headset unless it is active.
    static AudioDevices filterAudioDevices(const AudioDevices& devices, std::int32_t policy);
    // The shown devices with the active output and input.
    std::shared_ptr<AudioStatus> getAudioStatus();
    // One entry per camera, the active one flagged.
    std::shared_ptr<VideoStatus> getVideoStatus();
    static VideoDevices removeDuplicateVideoDevices(VideoDevices devices);
    // Remembers the devices; true when one of them is the first or another one than before.
    bool setAudioDevices(const std::shared_ptr<AudioDevice>& input, const std::shared_ptr<AudioDevice>& output);
    // Restores the capture size the user chose, or the first one offered.
    void setStoredVideoSize();

    // ---- CallCallbackHandler ----
    void onCallStatusChanged(std::string transportId, CallState state) override;
    void onCallRinging(std::string transportId) override;
    void onIncomingCall(std::shared_ptr<Call> call, std::string serverCallId) override;
    void onCallAuthenticated(std::string transportId, std::string token) override;
    void onDtlsPeerCertificate(std::string transportId, std::string certificatePem) override;
    void updateCallEndedReason(std::string transportId, CallEndedReason reason) override;
    std::shared_ptr<Call> createCall() override;
    void setCallHasVideo(std::string transportId, bool video) override;
    AudioSettings getAudioSettings() override;
    void onDeviceListUpdated() override;
    void onActiveDeviceUpdated() override;
    void onConferenceStarted(bool hosting) override;
    void onConferenceEnded() override;
    void onConferenceStateChanged(std::string transportId,
                                  std::vector<std::shared_ptr<Participant>> members) override;
    void onConferenceStateChangedForMe(std::string transportId, bool added) override;
    std::string getTransportIdForParticipant(std::shared_ptr<Participant> participant) override;
    void onDtmfReceived(char digit) override;
    bool isCongestionDetectionEnabled() override;

protected:
    // For test doubles of the core thread: registers nothing.
    CallHandler();
    // The recorder of the calls' log lines, whose uploads and reports go to the SDK thread;
    // null when the engine has no folder for them.
    virtual std::unique_ptr<LogUploadHandler> makeLogUploadHandler();

private:
    // Sound kinds of the audio resources.
    static constexpr int soundZrtpTone = 0;
    static constexpr int soundSasReady = 1;
    static constexpr int soundVideoEnabled = 2;
    // Played by the transport itself to a paused call, and as the ring.
    static constexpr int soundCallOnHold = 3;
    static constexpr int soundDialing = 8;
    static constexpr int soundIncomingRing = 9;

    void registerRequestHandlers(RequestRouter& router);
    template <class Typed>
    std::function<void(const RequestPtr&)>
    makeHandler(void (CallHandler::*handle)(const std::shared_ptr<Typed>&));

    void handleSendDtmfTonesReq(const std::shared_ptr<SendDtmfTonesReq>& request);
    void handleCallStatisticsReq(const std::shared_ptr<CallStatisticsReq>& request);
    void handleSetAudioResourcesReq(const std::shared_ptr<SetAudioResourcesReq>& request);
    void handleCoreCallStatusReq(const std::shared_ptr<CoreCallStatusReq>& request);
    void handleCoreNumberOfCallsReq(const std::shared_ptr<CoreNumberOfCallsReq>& request);
    void handleSetNetworkSimulatorParamsReq(const std::shared_ptr<SetNetworkSimulatorParamsReq>& request);
    void handleSetRecordFilePathReq(const std::shared_ptr<SetRecordFilePathReq>& request);
    void handleCreateEntryForMissedCallReq(const std::shared_ptr<CreateEntryForMissedCallReq>& request);

    // Call settings requests.
    void handleSetTunnelSettingsReq(const std::shared_ptr<SetTunnelSettingsReq>& request);
    void handleGetTunnelSettingsReq(const std::shared_ptr<GetTunnelSettingsReq>& request);
    void handleGetIceSettingReq(const std::shared_ptr<GetIceSettingReq>& request);
    void handleSetAudioSettingsReq(const std::shared_ptr<SetAudioSettingsReq>& request);
    void handleGetAudioSettingsReq(const std::shared_ptr<GetAudioSettingsReq>& request);
    void handleSettingsUpdatedReq(const std::shared_ptr<SettingsUpdatedReq>& request);

    // Device requests.
    void handleGetAudioStatusReq(const std::shared_ptr<GetAudioStatusReq>& request);
    void handleGetVideoStatusReq(const std::shared_ptr<GetVideoStatusReq>& request);
    void handleReloadAudioDevicesReq(const std::shared_ptr<ReloadAudioDevicesReq>& request);
    void handleReloadVideoDevicesReq(const std::shared_ptr<ReloadVideoDevicesReq>& request);
    void handleSetActiveAudioDevicesReq(const std::shared_ptr<SetActiveAudioDevicesReq>& request);
    void handleSetActiveVideoDeviceReq(const std::shared_ptr<SetActiveVideoDeviceReq>& request);
    void handleGetVideoSizesReq(const std::shared_ptr<GetVideoSizesReq>& request);
    void handleSetVideoSizeReq(const std::shared_ptr<SetVideoSizeReq>& request);
    void handleGetVideoSizeReq(const std::shared_ptr<GetVideoSizeReq>& request);
    void handleSetVideoStaticImageReq(const std::shared_ptr<SetVideoStaticImageReq>& request);
    void handleSetMicrophoneReq(const std::shared_ptr<SetMicrophoneReq>& request);
    void handleGetMicrophoneReq(const std::shared_ptr<GetMicrophoneReq>& request);
    void handleSetSpeakerReq(const std::shared_ptr<SetSpeakerReq>& request);
    void handleGetSpeakerReq(const std::shared_ptr<GetSpeakerReq>& request);
    void handleStartVideoViewsReq(const std::shared_ptr<StartVideoViewsReq>& request);
    void handleSetVideoCameraReq(const std::shared_ptr<SetVideoCameraReq>& request);
    void handleGetVideoCameraReq(const std::shared_ptr<GetVideoCameraReq>& request);
    void handleSetVideoOrientationReq(const std::shared_ptr<SetVideoOrientationReq>& request);
    void handleGetVideoOrientationReq(const std::shared_ptr<GetVideoOrientationReq>& request);
    void handleSetVideoStreamEnabledReq(const std::shared_ptr<SetVideoStreamEnabledReq>& request);
    void handleGetVideoStreamEnabledReq(const std::shared_ptr<GetVideoStreamEnabledReq>& request);

    // Call requests.
    void initiateCall(const CallPtr& call);
    void handleCallReq(const std::shared_ptr<CallReq>& request);
    void handleConferenceReq(const std::shared_ptr<ConferenceReq>& request);
    void handleAnswerReq(const std::shared_ptr<AnswerReq>& request);
    void handleRejectReq(const std::shared_ptr<RejectReq>& request);
    void handleCallActionReq(const std::shared_ptr<CallActionReq>& request);
    void handlePauseResumeReq(const std::shared_ptr<CallActionReq>& request);
    void handleHangupReq(const std::shared_ptr<CallActionReq>& request);
    void handleAddParticipantReq(const std::shared_ptr<CallActionReq>& request);
    void handleParticipantCallStatusReq(const std::shared_ptr<ParticipantCallStatusReq>& request);
    void handleUserDataWasUpdated(const std::shared_ptr<UserDataWasUpdated>& request);

    // Conferences.
    bool updateInConferenceFlag(const CallPtr& call, const ParticipantPtr& participant);
    void addCallToConference(const CallPtr& call, const ParticipantPtr& participant);
    void handleMergeReq(const std::shared_ptr<CallActionReq>& request);
    // False when the two calls cannot be merged (the same call, or the first is not listed).
    bool mergeCalls(const CallPtr& first, const CallPtr& second);
    void handleMergeCallsReq(const std::shared_ptr<MergeCallsReq>& request);
    void pauseResumeConference(const CallPtr& call, int32_t action);

    // State effects.
    void recordStatusChange(const CallPtr& call, const ParticipantPtr& participant, CallState status);
    void afterStatusUpdate(const CallPtr& call, const ParticipantPtr& participant, CallState status);
    void tidyEndedCall(const CallPtr& call);
    // Finishes the ended call's log recording: uploaded when a leg ended in error.
    void stopLogRecording(const CallPtr& call);
    void playStatusTone(CallState status, const CallPtr& call, const ParticipantPtr& participant);
    void playSound(int kind);
    void sendIncomingCall(const CallPtr& call);
    void sendCallError(const CallPtr& call, int32_t code);
    // Finds the listed participant of the transport call id, or logs the id as unknown.
    bool findForCallback(const char* callback, const std::string& transportId, CallPtr& call,
                         ParticipantPtr& participant);

    void send(const std::shared_ptr<Event>& event);

    std::vector<CallEntry> calls_;
    // Weak: the engine holds the handler until it stops.
    std::weak_ptr<MessengerImpl> engine_;
    std::shared_ptr<TransportBase> transport_;
    std::shared_ptr<EventSender> eventSender_;
    std::shared_ptr<Database> database_;
    std::shared_ptr<AudioResources> audioResources_;
    bool playCallTones_ = true;
    // The devices the transport last reported as active; never cleared.
    std::shared_ptr<AudioDevice> rememberedInput_;
    std::shared_ptr<AudioDevice> rememberedOutput_;
    // Exists only while the calls' log lines are recorded.
    std::unique_ptr<LogUploadHandler> logUploadHandler_;
    SteadyClock steadyClock_ = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point lastPeriodicCheck_ = steadyClock_();
};

} // namespace vantorel
