#pragma once

// Requests that place, answer, reject and control calls, ask for call state and statistics,
// send DTMF tones, record missed calls and check a call peer's DTLS certificate. All go to
// the core thread, where the call handler takes them, except the certificate check, which
// the provisioning handler answers on the SDK thread.

#include "communication-sdk/MessageClass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class Call;
class Participant;
class Time;

enum CallAction : int32_t {
    CallActionPause = 0,
    CallActionResume = 1,
    CallActionHangup = 2,
    CallActionAddParticipants = 3,
    // Merges the call's legs into the local conference.
    CallActionMerge = 4,
};
enum _CallRejectReason : int32_t {
    CallRejectReasonRejected = 0,
    CallRejectReasonBusy = 1,
};

// Places a call, or adds participants to one. The list is empty when the request is made
// from a call alone; the call is empty for a new outgoing call to one participant.
class CallReq : public Request {
public:
    static constexpr RequestThread targetThread = RequestThread::Core;
    CallReq(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool withVideo);
    CallReq(std::shared_ptr<Call> call, std::vector<std::shared_ptr<Participant>> participants,
            bool withVideo);
    CallReq(std::shared_ptr<Call> call, bool withVideo);
    CallReq(std::shared_ptr<Participant> participant, bool withVideo);
    ~CallReq() override = default;
    std::string getName() const override;

    std::vector<std::shared_ptr<Participant>> getParticipants() const { return mParticipants; }
    std::shared_ptr<Call> getCall() const { return mCall; }
    bool getWithVideo() const { return mWithVideo; }

private:
    std::vector<std::shared_ptr<Participant>> mParticipants;
    std::shared_ptr<Call> mCall;
    bool mWithVideo;
};
using CallReqPtr = std::shared_ptr<CallReq>;

// Pause, resume, hang up, add participants or merge. Its name carries the action number.
// The video flag is that of the add-participants operations and false for every other.
class CallActionReq : public Request {
public:
    static constexpr RequestThread targetThread = RequestThread::Core;
    CallActionReq(CallAction action, std::shared_ptr<Call> call);
    CallActionReq(CallAction action, std::shared_ptr<Call> call,
                  std::vector<std::shared_ptr<Participant>> participants, bool withVideo);
    CallActionReq(CallAction action, std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                  bool withVideo);
    ~CallActionReq() override = default;
    std::string getName() const override;

    CallAction getAction() const { return mAction; }
    std::shared_ptr<Call> getCall() const { return mCall; }
    std::vector<std::shared_ptr<Participant>> getParticipants() const { return mParticipants; }
    bool getWithVideo() const { return mWithVideo; }

private:
    CallAction mAction;
    std::shared_ptr<Call> mCall;
    std::vector<std::shared_ptr<Participant>> mParticipants;
    bool mWithVideo = false;
};
using CallActionReqPtr = std::shared_ptr<CallActionReq>;

VANTOREL_REQUEST(ConferenceReq, "ConferenceReq", CommonHeaderType::CONFERENCE, RequestThread::Core,
                 (std::vector<std::shared_ptr<Participant>>, Participants));

VANTOREL_REQUEST(AnswerReq, "AnswerReq", CommonHeaderType::ANSWER, RequestThread::Core,
                 (std::shared_ptr<Call>, Call), (bool, WithVideo));

VANTOREL_REQUEST(RejectReq, "RejectReq", CommonHeaderType::REJECT, RequestThread::Core,
                 (std::shared_ptr<Call>, Call), (_CallRejectReason, Reason));

VANTOREL_REQUEST(ParticipantCallStatusReq, "ParticipantCallStatusReq",
                 CommonHeaderType::PARTICIPANT_CALL_STATUS, RequestThread::Core,
                 (std::shared_ptr<Participant>, Participant));

VANTOREL_REQUEST(CoreCallStatusReq, "CoreCallStatusReq", CommonHeaderType::CORE_CALL_STATUS,
                 RequestThread::Core);

// The two calls in the order given to the engine's merge.
VANTOREL_REQUEST(MergeCallsReq, "MergeCallsReq", CommonHeaderType::MERGE_CALLS, RequestThread::Core,
                 (std::shared_ptr<Call>, FirstCall), (std::shared_ptr<Call>, SecondCall));

// interval: seconds between two statistics reports
VANTOREL_REQUEST(CallStatisticsReq, "CallStatisticsReq", CommonHeaderType::CALL_STATISTICS,
                 RequestThread::Core, (std::shared_ptr<Call>, Call), (int32_t, Interval));

// The certificate is the peer's DTLS certificate as the transport reported it.
VANTOREL_REQUEST(DtlsCertCheckReq, "DtlsCertCheckReq", CommonHeaderType::CHECK_DTLS_CERT, RequestThread::Sdk,
                 (std::string, SipId), (std::string, Certificate), (std::shared_ptr<Call>, Call),
                 (std::shared_ptr<Participant>, Participant));

// The double s of the name is the name the log has always shown.
VANTOREL_REQUEST(CoreNumberOfCallsReq, "CoreNumberOfCallssReq", CommonHeaderType::CORE_GET_NOF_CALLS,
                 RequestThread::Core);

// time: when the call was missed; empty means now
VANTOREL_REQUEST(CreateEntryForMissedCallReq, "CreateEntryForMissedCallReq", CommonHeaderType::MISSED_CALL,
                 RequestThread::Core, (std::shared_ptr<Participant>, Participant),
                 (std::shared_ptr<Time>, Time));

// tones: the DTMF characters to send
VANTOREL_REQUEST(SendDtmfTonesReq, "SendDtmfTonesReq", CommonHeaderType::SEND_DTMF_TONES, RequestThread::Core,
                 (std::shared_ptr<Call>, Call), (std::shared_ptr<Participant>, Participant),
                 (std::string, Tones));

} // namespace vantorel
