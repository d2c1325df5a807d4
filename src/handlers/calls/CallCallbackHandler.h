#pragma once

#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallState.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class Call;
class Participant;

// 0 puts the opus codec first, any other value last, 2 disables it
enum AudioSettings : int32_t;

// How the SIP transport reports calls to the call handler and asks it for call objects and
// settings. Every operation is called on the core thread, from inside the transport's
// iteration. The transport call id is the text under which the transport knows one
// participant's SIP call. The order of the operations is part of the contract.
class CallCallbackHandler {
public:
    virtual ~CallCallbackHandler() = default;

    virtual void onCallStatusChanged(std::string transportId, CallState state) = 0;
    // The remote phone of an outgoing call rings.
    virtual void onCallRinging(std::string transportId) = 0;
    // serverCallId: the SIP Call-ID; the call already holds its remote participant.
    virtual void onIncomingCall(std::shared_ptr<Call> call, std::string serverCallId) = 0;
    // token: the authentication token, "NULL" when the SIP stack has none
    virtual void onCallAuthenticated(std::string transportId, std::string token) = 0;
    // certificatePem: the peer's DTLS certificate, "NULL" when the SIP stack has none
    virtual void onDtlsPeerCertificate(std::string transportId, std::string certificatePem) = 0;
    virtual void updateCallEndedReason(std::string transportId, CallEndedReason reason) = 0;
    virtual std::shared_ptr<Call> createCall() = 0;
    // video: the remote side's call parameters have video enabled
    virtual void setCallHasVideo(std::string transportId, bool video) = 0;
    virtual AudioSettings getAudioSettings() = 0;
    virtual void onDeviceListUpdated() = 0;
    virtual void onActiveDeviceUpdated() = 0;
    // hosting: the conference has no call of its own, so the local user hosts it
    virtual void onConferenceStarted(bool hosting) = 0;
    virtual void onConferenceEnded() = 0;
    // A conference hosted by another party: the transport call id of the local user's call
    // to it and its members.
    virtual void onConferenceStateChanged(std::string transportId,
                                          std::vector<std::shared_ptr<Participant>> members) = 0;
    // added: the local user's own device joined (true) or left (false) such a conference
    virtual void onConferenceStateChangedForMe(std::string transportId, bool added) = 0;
    // The transport call id of the participant's outgoing call that has not started yet;
    // empty when there is none.
    virtual std::string getTransportIdForParticipant(std::shared_ptr<Participant> participant) = 0;
    virtual void onDtmfReceived(char digit) = 0;
    virtual bool isCongestionDetectionEnabled() = 0;
};

} // namespace vantorel
