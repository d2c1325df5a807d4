// The call list and the per-state effects of the call handler.

#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Participant.h"
#include "db/Database.h"
#include "handlers/calls/CallHandler.h"
#include "handlers/provisioning/LogUploadRequests.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "transports/TransportBase.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

// How long an outgoing call may wait to ring, and may ring, before it is ended.
constexpr double callTimeoutSeconds = 30.0;

} // namespace

// Listing the same call twice is harmless: the second attempt finds the first entry and changes
// nothing. callStatusUpdate refuses unlisted calls, so a call has to be added before its first
// status.
void CallHandler::addCall(const CallPtr& call) {
    if (findCall(call)) {
        return;
    }
    VLOG_INFO("Added call %s", call->getId().c_str());
    calls_.push_back(CallEntry{.call = call});
}

// Matches by shared pointer, so another Call object with the same id counts as a different call.
// The result points into calls_ and is null without a match; use it at once, because changing the
// list can leave it dangling.
CallHandler::CallEntry* CallHandler::findCall(const CallPtr& call) {
    const auto it = std::find_if(calls_.begin(), calls_.end(),
                                 [&](const CallEntry& entry) { return entry.call == call; });
    return it == calls_.end() ? nullptr : &*it;
}

// Stops at the first matching leg in list order. The output arguments are written only on a match,
// so after false they hold whatever the caller put there.
bool CallHandler::findCallByTransportId(const std::string& transportId, CallPtr& call,
                                        ParticipantPtr& participant) {
    for (const CallEntry& entry : calls_) {
        for (const ParticipantPtr& listed : entry.call->getParticipants(false)) {
            if (entry.call->getTransportId(listed) == transportId) {
                call = entry.call;
                participant = listed;
                return true;
            }
        }
    }
    return false;
}

// The call stays listed unless it has ended or has no active participant. With two legs, one ended
// and one active, the entry is kept, and a later status has to bring the next attempt.
void CallHandler::removeCall(const CallPtr& call) {
    const auto it = std::find_if(calls_.begin(), calls_.end(),
                                 [&](const CallEntry& entry) { return entry.call == call; });
    if (it != calls_.end() && (call->isEnded() || !call->hasActiveParticipant())) {
        calls_.erase(it);
    }
}

bool CallHandler::hasCalls() const {
    return !calls_.empty();
}

// Takes one leg to a new state in a fixed order: the effects of the state, the state itself, the
// update message, then the clean-up. The clean-up comes last because it asks whether the call has
// ended, which depends on the state just stored, and because it may take the call off the list.
void CallHandler::callStatusUpdate(const CallPtr& call, const ParticipantPtr& participant, CallState status) {
    if (!findCall(call)) {
        VLOG_WARNING("Call not found for callStatusUpdate!");
        sendCallError(call, 2);
        return;
    }
    recordStatusChange(call, participant, status);
    call->setParticipantCallState(participant, status);
    sendCallUpdate(call, participant);
    afterStatusUpdate(call, participant, status);
}

// Runs while the call still holds the leg's previous state. Code added here that needs the new one
// has to use the status argument instead of asking the call.
void CallHandler::recordStatusChange(const CallPtr& call, const ParticipantPtr& participant,
                                     CallState status) {
    const std::string streamId = call->getTransportId(participant);
    const auto startStream = [&](bool outgoing) {
        startCallStream(streamId, call->getId(), participant->getId(), outgoing);
    };
    // The state is tested first because isLogRecordingEnabled has side effects: it creates or
    // drops the upload handler. From here the feature switch is thus looked at when a call starts,
    // not on later statuses.
    if ((status == CallStatePreDialling || status == CallStateIncoming) && isLogRecordingEnabled()) {
        logUploadHandler_->startRecording(call->getId());
    }
    switch (status) {
    case CallStatePreDialling:
        call->setOutgoing(participant, true);
        break;
    case CallStateDialling: {
        const std::string serverId = transport_->getTransportCallId(call, participant);
        VLOG(1, "TransportId of outgoing call = %s", serverId.c_str());
        // Read before the new id is stored, because an empty id marks the first Dialling status.
        // That one starts the stream; a repeated report that finds an id starts no second one.
        const bool hadServerId = !call->getCallServerId(participant).empty();
        call->setCallServerId(participant, serverId);
        if (!hadServerId) {
            startStream(true);
        }
        onActiveDeviceUpdated();
        break;
    }
    case CallStateIncoming:
        call->setOutgoing(participant, false);
        startStream(false);
        onActiveDeviceUpdated();
        break;
    case CallStateCallConnected:
        call->setConnected(participant);
        break;
    case CallStateCallRunning:
        // Replaces an earlier reason, such as the CallMissed set by onIncomingCall. If the leg
        // ends and nothing sets another reason, it still reads Unknown and stopLogRecording asks
        // for an upload; hangupCall sets Normal first, which asks for none.
        call->setCallEndedReason(participant, CallEndedReasonUnknown);
        call->setHasVideo(participant, transport_->isParticipantWithVideo(call, participant));
        if (call->hasVideo(participant)) {
            // With video the value is 0 + 2 = 2 for an incoming leg and 1 + 2 = 3 for an outgoing
            // one.
            setCallStreamOutgoing(streamId, (call->isOutgoing(participant) ? 1 : 0) + 2);
        }
        call->setAudioCodec(participant,
                            static_cast<CallAudioCodec>(transport_->getAudioCodec(call, participant)));
        break;
    case CallStateCallEnded:
        endCallStream(streamId, call->getCallEndedReason(participant));
        // Members of a conference hosted elsewhere have streams tied to this leg, keyed by its
        // transport id followed by the member's id, as in onConferenceStateChanged. They are ended
        // with the leg. The leavers are read after the conference list has been emptied; keep that
        // order.
        if (!call->isHostedByMe()) {
            call->setConferenceParticipants({});
            for (const ParticipantPtr& leaver : call->getLeftParticipants()) {
                endCallStream(streamId + leaver->getId(), CallEndedReasonNormal);
            }
            call->setConference(false);
        }
        onActiveDeviceUpdated();
        break;
    case CallStateCallFailed:
        // An empty server id means the leg failed before Dialling could store one and start the
        // stream. It is started now so that endCallStream below has something to close.
        if (call->getCallServerId(participant).empty()) {
            startStream(true);
        }
        call->setCallEndedReason(participant, CallEndedReasonError);
        endCallStream(streamId, CallEndedReasonError);
        break;
    default:
        break;
    }
}

void CallHandler::afterStatusUpdate(const CallPtr& call, const ParticipantPtr& participant,
                                    CallState status) {
    if (status == CallStateCallEnded) {
        const auto engine = engine_.lock();
        if (engine && engine->isFeatureEnabled(FeatureCallReports)) {
            sendCallReport(call, participant);
        }
        // Both steps check the call themselves: while another leg is still active, the log stays
        // open and the call stays listed.
        stopLogRecording(call);
        removeCall(call);
    } else if (status == CallStateCallFailed) {
        // A call whose last leg failed has ended as well: it must not stay listed forever,
        // nor its log stay open without being looked at.
        stopLogRecording(call);
        removeCall(call);
    } else if (status == CallStateCallRunning && call->getPendingPause() == 1) {
        // The leg is in CallRunning by now, so pauseCall hands the pause to the transport instead
        // of noting it again. Clearing the note afterwards keeps the next Running status, for
        // example after a resume, from pausing once more.
        VLOG_INFO("There is a pending pause request. We do it now.");
        pauseCall(call, participant);
        call->setPendingPause(0);
    }
}

void CallHandler::stopLogRecording(const CallPtr& call) {
    if (!logUploadHandler_ || !call->isEnded()) {
        return;
    }
    // The log is worth a look only when a leg broke off or ended without a known reason.
    bool upload = false;
    // One leg is enough to decide: the reasons Normal and Error give an upload, Normal and
    // CallCancelled give none.
    for (const ParticipantPtr& participant : call->getParticipants(true)) {
        const CallEndedReason reason = call->getCallEndedReason(participant);
        upload = upload || reason == CallEndedReasonError || reason == CallEndedReasonUnknown;
    }
    logUploadHandler_->stopRecording(call->getId(), upload);
}

// More than a query: it brings logUploadHandler_ in line with the feature switch, creating it when
// on and destroying it when off or when the engine is gone. If no handler can be made, the answer
// is false and the next call tries again.
bool CallHandler::isLogRecordingEnabled() {
    const auto engine = engine_.lock();
    const bool enabled = engine && engine->isFeatureEnabled(FeatureUploadCallErrorLogs);
    if (enabled && !logUploadHandler_) {
        logUploadHandler_ = makeLogUploadHandler();
    } else if (!enabled && logUploadHandler_) {
        logUploadHandler_.reset();
    }
    return logUploadHandler_ != nullptr;
}

std::unique_ptr<LogUploadHandler> CallHandler::makeLogUploadHandler() {
    const auto engine = engine_.lock();
    const std::string folder = engine ? engine->getTempDirectory() : std::string();
    if (folder.empty()) {
        VLOG_ERROR("No temporary folder: the call logs are not recorded");
        return nullptr;
    }
    // The poster holds a weak reference, so it does not keep the engine alive, and a request
    // posted after the engine has gone is dropped.
    std::weak_ptr<MessengerImpl> weakEngine = engine;
    auto poster = std::make_shared<LogUploadRequests::RequestPoster>([weakEngine](const RequestPtr& request) {
        if (const auto alive = weakEngine.lock()) {
            alive->forwardToSdkThread(request);
        }
    });
    return LogUploadRequests::makeHandler(folder, std::move(poster));
}

void CallHandler::onCallStatusChanged(std::string transportId, CallState state) {
    VLOG_INFO("onCallStatusChanged: uuid=%s, status=%s", transportId.c_str(),
              callStateToString(state).c_str());
    bool matched = false;
    // By index, with the length read again each time: an update can remove the call.
    for (std::size_t index = 0; index < calls_.size(); ++index) {
        // A copy: the entry may leave the list while its call is handled.
        const CallPtr call = calls_[index].call;
        // For a call not hosted here the flag follows from the member list. It is set before the
        // status is handled, so that the update sent below is built with it;
        // onConferenceStateChanged relies on this. A hosted call keeps the flag it has.
        if (!call->isHostedByMe()) {
            call->setConference(!call->getConferenceParticipants().empty());
        }
        for (const ParticipantPtr& participant : call->getParticipants(false)) {
            if (call->getTransportId(participant) != transportId) {
                continue;
            }
            matched = true;
            if (playCallTones_) {
                playStatusTone(state, call, participant);
            }
            callStatusUpdate(call, participant, state);
        }
        // Waits for the leg loop, so that tidyEndedCall counts the legs with their new state in
        // place.
        if (state == CallStateCallEnded) {
            tidyEndedCall(call);
        }
    }
    if (!matched) {
        VLOG_WARNING("onCallStatusChanged: no listed call for uuid=%s, ignored", transportId.c_str());
    }
}

// What is left decides. A single leg is no conference, so both flags are cleared. In a hosted call
// without the conference flag, two legs of which one is active and one secondary leave the
// secondary paused and out of the conference. Other combinations stay untouched.
void CallHandler::tidyEndedCall(const CallPtr& call) {
    const auto remaining = call->getParticipants(false);
    if (remaining.size() == 1) {
        call->setInConference(remaining.front(), false);
        call->setConference(false);
        return;
    }
    if (remaining.size() == 2 && call->isHostedByMe() && !call->isConference() &&
        call->getActiveParticipants().size() == 1) {
        const auto secondary = call->getSecondaryParticipants();
        if (secondary.size() == 1) {
            transport_->pauseCall(call, secondary.front());
            call->setInConference(secondary.front(), false);
        }
    }
}

void CallHandler::playStatusTone(CallState status, const CallPtr& call, const ParticipantPtr& participant) {
    if (status == CallStateDialling) {
        playSound(soundDialing);
    } else if (status == CallStateCallRunning && !call->hasBeenRunning(participant)) {
        playSound(soundZrtpTone);
    }
}

void CallHandler::onIncomingCall(std::shared_ptr<Call> call, std::string serverCallId) {
    addCall(call);
    const auto participants = call->getParticipants(false);
    if (participants.empty()) {
        VLOG_ERROR("CallHandler::onIncomingCall: call %s has no participant, ignored", call->getId().c_str());
        removeCall(call);
        return;
    }
    const ParticipantPtr& participant = participants.front();
    // Set in advance: if the leg ends before it runs and no other reason is stored, it reads as
    // missed.
    call->setCallEndedReason(participant, CallEndedReasonCallMissed);
    VLOG_INFO("TransportId of incoming call = %s", serverCallId.c_str());
    call->setCallServerId(participant, serverCallId);
    sendIncomingCall(call);
    onCallStatusChanged(call->getTransportId(participant), CallStateIncoming);
}

// Ringing is a mark on the leg, not a status passed to callStatusUpdate. checkCallTimeouts
// therefore tells waiting from ringing by two elapsed times within Dialling.
void CallHandler::onCallRinging(std::string transportId) {
    for (const CallEntry& entry : calls_) {
        for (const ParticipantPtr& participant : entry.call->getParticipants(false)) {
            if (entry.call->getTransportId(participant) == transportId) {
                entry.call->setRinging(participant);
            }
        }
    }
}

void CallHandler::pauseCall(const CallPtr& call, const ParticipantPtr& participant) {
    VLOG_INFO("pauseCall(%s, %s)", call->getId().c_str(), participant->getSipId().c_str());
    const CallState state = call->getParticipantCallState(participant);
    switch (state) {
    case CallStatePreDialling:
    case CallStateDialling:
        VLOG_WARNING("doPause on dialling call transformed to hangupCall");
        transport_->terminateCall(call, participant);
        break;
    case CallStateIncoming:
        VLOG_WARNING("doPause on incoming call transformed to rejectCall");
        transport_->declineCall(call, participant, CallRejectReasonBusy);
        break;
    case CallStateCallConnected:
        VLOG_INFO("Trying to pause while in state connected will not work, we make a note to do it later");
        call->setPendingPause(1);
        break;
    case CallStateCallRunning:
        transport_->pauseCall(call, participant);
        break;
    default:
        VLOG_WARNING("Pause while in state %s will do nothing. Ignored.", callStateToString(state).c_str());
        break;
    }
}

void CallHandler::resumeCall(const CallPtr& call, const ParticipantPtr& participant) {
    VLOG_INFO("resumeCall(%s, %s)", call->getId().c_str(), participant->getSipId().c_str());
    // Cleared whatever the state, so a resume also cancels a pause that was merely noted: a pause
    // in Connected notes 1, the resume puts it back to 0, and the later Running status leaves the
    // leg running.
    call->setPendingPause(0);
    const CallState state = call->getParticipantCallState(participant);
    if (state == CallStateCallPausedByMe) {
        transport_->resumeCall(call, participant);
    } else if (state == CallStateCallPausedByRemote) {
        VLOG_WARNING("Resume is not allowed!");
        sendCallError(call, 7);
    } else {
        VLOG_WARNING("Resume while in state %s will do nothing. Ignored.", callStateToString(state).c_str());
    }
}

void CallHandler::hangupCall(const CallPtr& call, const ParticipantPtr& participant, bool reportErrors) {
    VLOG_INFO("hangupCall(%s, %s)", call->getId().c_str(), participant->getSipId().c_str());
    if (call->isParticipantActive(participant)) {
        // The reason must be stored before terminateCall: the SIP stack reports the end from
        // inside the hang-up, and the Ended handling reads the reason for the stream and the log.
        call->setCallEndedReason(participant, call->hasBeenRunning(participant)
                                                  ? CallEndedReasonNormal
                                                  : CallEndedReasonCallCancelled);
        transport_->terminateCall(call, participant);
    } else if (reportErrors) {
        VLOG_WARNING("Hangup not allowed!");
        sendCallError(call, 5);
    }
}

void CallHandler::checkCallTimeouts() {
    const int limit = static_cast<int>(callTimeoutSeconds);
    // The legs are hung up only after the walk: the SIP stack reports a call's end from
    // inside the hang-up, and that takes the call off the list being walked.
    std::vector<std::pair<CallPtr, ParticipantPtr>> timedOut;
    // True when the walk stopped at a ringing time-out.
    const auto walk = [&] {
        for (const CallEntry& entry : calls_) {
            const CallPtr& call = entry.call;
            for (const ParticipantPtr& participant : call->getParticipants(false)) {
                if (call->getParticipantCallState(participant) != CallStateDialling) {
                    continue;
                }
                // The comparison is strict: at exactly 30.0 seconds the leg stays, at 30.5 it is
                // collected. The reason is stored now, so it is in place when the hang-up below
                // reports the end.
                if (call->getSecondsSinceOutgoingInitiated(participant) > callTimeoutSeconds) {
                    VLOG_INFO("End call because it has been outgoing, but not ringing for %d seconds", limit);
                    call->setCallEndedReason(participant, CallEndedReasonCalleeNotReached);
                    timedOut.emplace_back(call, participant);
                }
                if (call->getSecondsSinceOutgoingRinging(participant) > callTimeoutSeconds) {
                    VLOG_INFO("End call because it has been ringing for %d seconds", limit);
                    call->setCallEndedReason(participant, CallEndedReasonCallMissed);
                    timedOut.emplace_back(call, participant);
                    // One ringing time-out per pass: the rest wait for the next one.
                    return true;
                }
            }
        }
        return false;
    };
    const bool ringingTimeout = walk();
    // The vector holds its own shared pointers, so a call taken off the list during a hang-up
    // stays alive for this loop. Legs collected before a ringing time-out stopped the walk are
    // hung up here too.
    for (const auto& [call, participant] : timedOut) {
        transport_->terminateCall(call, participant);
    }
    if (ringingTimeout) {
        VLOG(1, "After hangup");
    }
}

void CallHandler::sendCallUpdate(const CallPtr& call, const ParticipantPtr& participant) {
    call->getDescription();
    send(std::make_shared<CallResp>(call, participant));
}

void CallHandler::sendIncomingCall(const CallPtr& call) {
    send(std::make_shared<IncomingCall>(call));
}

void CallHandler::sendCallError(const CallPtr& call, int32_t code) {
    send(std::make_shared<CallErrorResp>(call, code));
}

} // namespace vantorel
