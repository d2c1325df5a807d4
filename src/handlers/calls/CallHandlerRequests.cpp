// The call requests of the application: placing, answering, rejecting and controlling calls.

#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "handlers/calls/CallHandler.h"
#include "misc/log.h"
#include "transports/TransportBase.h"

namespace vantorel {

namespace {

// Counts participants still on their way to being connected, including those already being
// dialled. Running and ended ones are not counted.
bool isToConnect(CallState state) {
    return state == CallStateNone || state == CallStatePreDialling || state == CallStateDialling;
}

} // namespace

// Serves new calls as well as calls that have gained participants. A first pass counts who is
// still to be connected, and a second one acts on that. Two undialled people make a conference;
// one running and one undialled do not, so the latter gets an ordinary invitation. One dialling
// and one undialled count as two, yet only the undialled one enters the dial list.
void CallHandler::initiateCall(const CallPtr& call) {
    const auto participants = call->getParticipants(false);
    if (participants.empty()) {
        VLOG_ERROR("Call has no participants!");
        // Reported before addCall, so an empty call is not registered.
        sendCallError(call, 3);
        return;
    }
    addCall(call);
    // Depends on the number of participants, not on the conference decision below.
    // handlePauseResumeReq uses this mark to pause all the parties together.
    if (participants.size() > 1) {
        call->setHostedByMe(true);
    }
    std::size_t toConnect = 0;
    std::vector<ParticipantPtr> dialList;
    for (const ParticipantPtr& participant : participants) {
        const CallState state = call->getParticipantCallState(participant);
        // The count has to be complete before anyone is dialled, because the choice between single
        // invitation and conference applies to all participants.
        toConnect += isToConnect(state) ? 1 : 0;
        if (state == CallStateNone) {
            dialList.push_back(participant);
        }
    }
    const bool conference = toConnect >= 2;
    for (const ParticipantPtr& participant : participants) {
        const CallState state = call->getParticipantCallState(participant);
        // Whoever has left the initial state is not dialled again. In a conference, those already
        // running are brought in instead.
        if (state != CallStateNone) {
            if (conference && state == CallStateCallRunning &&
                !call->isParticipantInConference(participant)) {
                addCallToConference(call, participant);
            }
            continue;
        }
        call->setOutgoing(participant, true);
        if (conference) {
            playCallTones_ = false;
            // Only marked here; the actual dialling happens after the loop, in one request for the
            // whole dial list.
            call->setInConference(participant, true);
            continue;
        }
        VLOG_INFO("initiateCall(%s, %s)", call->getId().c_str(), participant->getSipId().c_str());
        playCallTones_ = true;
        // Two undialled participants would have made this a conference, so a single invitation is
        // all that is expected here. If the transport refuses it, the failure is recorded as a
        // state change of that participant.
        if (!transport_->invite(call, participant, call->hasVideo(participant))) {
            callStatusUpdate(call, participant, CallStateCallFailed);
        }
    }
    if (conference) {
        // The call is marked as a conference before the transport is asked to create it, and the
        // mark remains if that fails.
        call->setConference(true);
        if (!transport_->inviteConference(call, dialList)) {
            VLOG_ERROR("Conference could not be created. Probably too many participants.");
            sendCallError(call, 8);
        }
    }
}

// Without a call in the request a new one is created. Participants already dialled while being
// added have left CallStateNone, so the final initiateCall does not dial them a second time.
void CallHandler::handleCallReq(const std::shared_ptr<CallReq>& request) {
    CallPtr call = request->getCall();
    if (!call) {
        call = createCall();
    }
    // A participant added to a live call is dialled at once through a nested call request,
    // which this thread handles inside this step.
    for (const ParticipantPtr& participant : request->getParticipants()) {
        call->addParticipant(participant, request->getWithVideo());
    }
    initiateCall(call);
}

void CallHandler::handleConferenceReq(const std::shared_ptr<ConferenceReq>& request) {
    const CallPtr call = createCall();
    // Registered before the participants are added. initiateCall registers it again, so addCall
    // must cope with a call it already holds.
    addCall(call);
    for (const ParticipantPtr& participant : request->getParticipants()) {
        call->addParticipant(participant, false);
    }
    initiateCall(call);
}

// The error path also covers a missing call, so sendCallError may be handed null here.
void CallHandler::handleAnswerReq(const std::shared_ptr<AnswerReq>& request) {
    const CallPtr call = request->getCall();
    if (!call || !findCall(call)) {
        VLOG_WARNING("Call not found!");
        sendCallError(call, 0);
        return;
    }
    for (const ParticipantPtr& participant : call->getParticipants(false)) {
        VLOG_INFO("answerCall(%s, %s)", call->getId().c_str(), participant->getSipId().c_str());
        transport_->acceptCall(call, participant, request->getWithVideo());
        // Answering without video withdraws it for a participant who had it. The reverse does not
        // happen: answering with video does not set the mark on a participant without it.
        if (call->hasVideo(participant) && !request->getWithVideo()) {
            call->setHasVideo(participant, false);
        }
    }
}

void CallHandler::handleRejectReq(const std::shared_ptr<RejectReq>& request) {
    const CallPtr call = request->getCall();
    if (!call || !findCall(call)) {
        VLOG_WARNING("Call not found!");
        sendCallError(call, 1);
        return;
    }
    const int32_t reason = static_cast<int32_t>(request->getReason());
    for (const ParticipantPtr& participant : call->getParticipants(false)) {
        VLOG_INFO("rejectCall(%s, %s)", call->getId().c_str(), participant->getSipId().c_str());
        // The ended reason is recorded before declining, so that it is in place when the transport
        // acts. Other reject reasons leave it untouched but are still passed to the transport.
        if (reason == CallRejectReasonRejected) {
            call->setCallEndedReason(participant, CallEndedReasonCallRejected);
        } else if (reason == CallRejectReasonBusy) {
            call->setCallEndedReason(participant, CallEndedReasonBusy);
        }
        transport_->declineCall(call, participant, request->getReason());
    }
}

// The action is compared as a plain integer, so a value outside the known ones ends in the default
// branch. There it is logged and the application gets no reply.
void CallHandler::handleCallActionReq(const std::shared_ptr<CallActionReq>& request) {
    switch (static_cast<int32_t>(request->getAction())) {
    case CallActionPause:
    case CallActionResume:
        handlePauseResumeReq(request);
        break;
    case CallActionHangup:
        handleHangupReq(request);
        break;
    case CallActionAddParticipants:
        handleAddParticipantReq(request);
        break;
    case CallActionMerge:
        handleMergeReq(request);
        break;
    default:
        VLOG_WARNING("CallActionReq: unknown action %d ignored", static_cast<int>(request->getAction()));
        break;
    }
}

void CallHandler::handlePauseResumeReq(const std::shared_ptr<CallActionReq>& request) {
    const int32_t action = static_cast<int32_t>(request->getAction());
    VLOG_INFO("PauseResumeReq: %d", action);
    const auto named = request->getParticipants();
    // Only the first named participant matters; further names are ignored.
    const ParticipantPtr target = named.empty() ? nullptr : named.front();
    const CallPtr call = request->getCall();
    if (!call || !findCall(call)) {
        return;
    }
    const auto active = call->getActiveParticipants();
    if (active.empty()) {
        if (!target) {
            VLOG_WARNING("No primary participant to %s - ignored",
                         action == CallActionPause ? "pause" : "resume");
        } else {
            resumeCall(call, target);
        }
        return;
    }
    // For a conference hosted here the action applies to the whole, so a named participant is
    // ignored. This must be tested before the check below, which would refuse anyone but the first
    // active participant.
    if (active.size() > 1 && call->isHostedByMe()) {
        pauseResumeConference(call, action);
        return;
    }
    // Participants are matched by SIP id, so the request may carry a different object for the same
    // person.
    if (target && target->getSipId() != active.front()->getSipId()) {
        sendCallError(call, action == CallActionPause ? 6 : 7);
        return;
    }
    if (action == CallActionResume) {
        resumeCall(call, active.front());
    } else {
        pauseCall(call, active.front());
    }
}

// With participants named, just those are hung up and failures are reported. With none named the
// whole call ends, and failures stay silent because some participants may not be connected at all.
void CallHandler::handleHangupReq(const std::shared_ptr<CallActionReq>& request) {
    VLOG_INFO("HangupReq");
    const CallPtr call = request->getCall();
    if (!call || !findCall(call)) {
        return;
    }
    const auto named = request->getParticipants();
    const bool reportErrors = !named.empty();
    for (const ParticipantPtr& participant : reportErrors ? named : call->getParticipants(false)) {
        hangupCall(call, participant, reportErrors);
    }
}

void CallHandler::handleAddParticipantReq(const std::shared_ptr<CallActionReq>& request) {
    VLOG_INFO("handleAddParticipantReq");
    const CallPtr call = request->getCall();
    if (call && call->canAddParticipants()) {
        // Registered before adding, since adding to a live call can trigger dialling at once
        // through a nested call request. That is also why initiateCall is not called here.
        addCall(call);
        call->addParticipants(request->getParticipants(), request->getWithVideo());
        return;
    }
    VLOG_WARNING("Trying to add participant, but it is not allowed!");
    sendCallError(call, 4);
}

// Answers 1 with the call, or 0 with a null call when nobody matches or the request names no
// participant.
void CallHandler::handleParticipantCallStatusReq(const std::shared_ptr<ParticipantCallStatusReq>& request) {
    const ParticipantPtr wanted = request->getParticipant();
    CallPtr found;
    for (const CallEntry& entry : calls_) {
        if (!wanted) {
            break;
        }
        for (const ParticipantPtr& participant : entry.call->getParticipants(false)) {
            // The first call in which the person is active answers.
            if (participant->getSipId() == wanted->getSipId() &&
                entry.call->isParticipantActive(participant)) {
                found = entry.call;
                break;
            }
        }
        // The inner break leaves only the participant loop; this one stops the search so that a
        // later call does not replace the match.
        if (found) {
            break;
        }
    }
    send(std::make_shared<ParticipantCallStatusResp>(request, found ? 1 : 0, found));
}

// Goes through all calls without stopping at the first match, since one person can take part in
// several.
void CallHandler::handleUserDataWasUpdated(const std::shared_ptr<UserDataWasUpdated>& request) {
    const ParticipantPtr updated = request->getParticipant();
    if (!updated) {
        return;
    }
    for (const CallEntry& entry : calls_) {
        for (const ParticipantPtr& participant : entry.call->getParticipants(true)) {
            if (participant->getSipId() == updated->getSipId()) {
                // The call is updated before the update is sent, so the application sees the new
                // data. The break then leaves the participant loop, so each call is updated and
                // announced at most once.
                entry.call->updateParticipant(updated);
                sendCallUpdate(entry.call, updated);
                break;
            }
        }
    }
}

} // namespace vantorel
