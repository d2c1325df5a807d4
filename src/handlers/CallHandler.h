#pragma once

#include "communication-sdk/CallState.h"
#include "handlers/CallCallbackHandler.h"
#include "threads/Request.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class AnswerReq;
class AudioResources;
class Call;
class CallActionReq;
class CallReq;
class CallStatisticsReq;
class ConferenceReq;
class CoreCallStatusReq;
class CoreNumberOfCallsReq;
class Database;
class Event;
class EventSender;
class MergeCallsReq;
class MessengerImpl;
class Participant;
class ParticipantCallStatusReq;
class RejectReq;
class RequestRouter;
class SendDtmfTonesReq;
class SetAudioResourcesReq;
class SetNetworkSimulatorParamsReq;
class SetRecordFilePathReq;
class TransportBase;
class UserDataWasUpdated;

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
    // The periodic pass: the ringing and dialling time-outs once per second.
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
    void sendPendingDtmfTones();
    // The call's row in the call history, one per participant's SIP call.
    void startCallStream(const std::string& streamId, const std::string& callId, const std::string& userId,
                         bool outgoing);
    void endCallStream(const std::string& streamId, CallEndedReason reason);
    void setCallStreamOutgoing(const std::string& streamId, int outgoing);
    void checkCallStatisticsTimers();
    void sendCallUpdate(const CallPtr& call, const ParticipantPtr& participant);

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
    // Types whose handling this build does not have: logged and answered, never dropped.
    void answerNotAvailable(const RequestPtr& request);

    void handleSendDtmfTonesReq(const std::shared_ptr<SendDtmfTonesReq>& request);
    void handleCallStatisticsReq(const std::shared_ptr<CallStatisticsReq>& request);
    void handleSetAudioResourcesReq(const std::shared_ptr<SetAudioResourcesReq>& request);
    void handleCoreCallStatusReq(const std::shared_ptr<CoreCallStatusReq>& request);
    void handleCoreNumberOfCallsReq(const std::shared_ptr<CoreNumberOfCallsReq>& request);
    void handleSetNetworkSimulatorParamsReq(const std::shared_ptr<SetNetworkSimulatorParamsReq>& request);
    void handleSetRecordFilePathReq(const std::shared_ptr<SetRecordFilePathReq>& request);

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
    void playStatusTone(CallState status, const CallPtr& call, const ParticipantPtr& participant);
    void playSound(int kind);
    void sendIncomingCall(const CallPtr& call);
    void sendCallError(const CallPtr& call, int32_t code);
    // Finds the listed participant of the transport call id, or logs the id as unknown.
    bool findForCallback(const char* callback, const std::string& transportId, CallPtr& call,
                         ParticipantPtr& participant);
    void logNotAvailable(const char* operation);

    void send(const std::shared_ptr<Event>& event);

    std::vector<CallEntry> calls_;
    // Weak: the engine holds the handler until it stops.
    std::weak_ptr<MessengerImpl> engine_;
    std::shared_ptr<TransportBase> transport_;
    std::shared_ptr<EventSender> eventSender_;
    std::shared_ptr<Database> database_;
    std::shared_ptr<AudioResources> audioResources_;
    bool playCallTones_ = true;
    std::chrono::steady_clock::time_point lastPeriodicCheck_ = std::chrono::steady_clock::now();
};

} // namespace vantorel
