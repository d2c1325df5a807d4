// Conferences: hosted locally or elsewhere, merges, and the transport's conference reports.

#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/Participant.h"
#include "handlers/calls/CallHandler.h"
#include "misc/log.h"
#include "transports/TransportBase.h"

#include <algorithm>

namespace vantorel {

namespace {

// Compares SIP ids, not pointers, so two Participant objects with the same id count as one member.
bool containsSipId(const std::vector<std::shared_ptr<Participant>>& list,
                   const std::shared_ptr<Participant>& wanted) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& listed) { return listed->getSipId() == wanted->getSipId(); });
}

} // namespace

// Refreshes the stored flag from the transport, then returns its opposite: true means the leg is
// not in the conference yet. Callers take that as the signal to add it, so a leg that is already
// in is not added again.
bool CallHandler::updateInConferenceFlag(const CallPtr& call, const ParticipantPtr& participant) {
    const bool inConference = transport_->isParticipantInConference(call, participant);
    call->setInConference(participant, inConference);
    return !inConference;
}

void CallHandler::addCallToConference(const CallPtr& call, const ParticipantPtr& participant) {
    VLOG_INFO("addCallToConference(%s, %s)", call->getId().c_str(), participant->getSipId().c_str());
    call->setInConference(participant, true);
    transport_->addCallToConference(call, participant);
}

void CallHandler::handleMergeReq(const std::shared_ptr<CallActionReq>& request) {
    const CallPtr call = request->getCall();
    if (!call) {
        VLOG_WARNING("MergeReq without a call ignored");
        return;
    }
    VLOG_INFO("MergeReq: %s", call->getId().c_str());
    for (const ParticipantPtr& participant : call->getParticipants(false)) {
        if (updateInConferenceFlag(call, participant)) {
            addCallToConference(call, participant);
        }
    }
    // This side joins after the legs have been handed over, and only if the transport is not in
    // the conference already.
    if (!transport_->isInConference()) {
        transport_->enterConference();
    }
}

bool CallHandler::mergeCalls(const CallPtr& first, const CallPtr& second) {
    // Merging a call into itself would lock its mutex twice; a call that is not listed is not
    // one this handler handles.
    if (!first || !second || first == second || !findCall(first) || !findCall(second)) {
        VLOG_WARNING("mergeCalls: the calls cannot be merged, ignored");
        return false;
    }
    // The order matters: removeCall keeps a call that has an active participant and has not ended,
    // so the legs must move before the first call is taken off the list. The second call survives
    // and carries them.
    second->takeParticipantsFrom(first);
    second->setConference(true);
    removeCall(first);
    for (const ParticipantPtr& participant : second->getParticipants(false)) {
        if (updateInConferenceFlag(second, participant)) {
            addCallToConference(second, participant);
        }
    }
    return true;
}

void CallHandler::handleMergeCallsReq(const std::shared_ptr<MergeCallsReq>& request) {
    mergeCalls(request->getFirstCall(), request->getSecondCall());
    send(std::make_shared<MergeCallsResp>(request));
}

void CallHandler::pauseResumeConference(const CallPtr& call, int32_t action) {
    const bool pause = action == CallActionPause;
    // Pause with the conference flag set leaves; any other action counts as resume and enters when
    // the flag is not set. A pause without the flag, or a resume with it, is merely logged.
    if (call->isConference() == pause) {
        if (pause) {
            transport_->leaveConference();
        } else {
            transport_->enterConference();
        }
        return;
    }
    VLOG_WARNING(pause ? "doPause will do nothing" : "doResume will do nothing");
}

void CallHandler::onConferenceStarted(bool hosting) {
    VLOG(1, "onConferenceStarted. Hosting: %s, Number of calls: %zu", hosting ? "Yes" : "No", calls_.size());
    // The report names no call, so the first listed one is marked as hosted. onConferenceEnded
    // looks at the front of the list as well.
    if (hosting && !calls_.empty()) {
        calls_.front().call->setHostedByMe(true);
    }
}

void CallHandler::onConferenceEnded() {
    VLOG(1, "onConferenceEnded, Number of calls: %zu", calls_.size());
    if (calls_.empty()) {
        return;
    }
    const CallPtr call = calls_.front().call;
    const auto participants = call->getParticipants(false);
    if (participants.empty()) {
        VLOG_WARNING("onConferenceEnded: call %s has no live participant, ignored", call->getId().c_str());
        return;
    }
    const ParticipantPtr& participant = participants.front();
    bool changed = false;
    if (call->isHostedByMe()) {
        call->setHostedByMe(false);
        changed = true;
    }
    if (call->isConference()) {
        call->setConference(false);
        changed = true;
    }
    if (!call->getConferenceParticipants().empty()) {
        call->setConferenceParticipants({});
        changed = true;
    }
    if (call->isParticipantInConference(participant)) {
        call->setInConference(participant, false);
        changed = true;
    }
    // The leg keeps its state; going through callStatusUpdate sends the update, but also repeats
    // the effects of that state. The check spares a report that altered nothing from doing so.
    if (changed) {
        callStatusUpdate(call, participant, call->getParticipantCallState(participant));
    }
}

void CallHandler::onConferenceStateChanged(std::string transportId,
                                           std::vector<std::shared_ptr<Participant>> members) {
    VLOG_INFO("CallHandler::onConferenceStateChanged. uuid = %s", transportId.c_str());
    VLOG(1, "ParticipantList:");
    for (const ParticipantPtr& member : members) {
        VLOG(1, "  %s", member->getFirstName().c_str());
    }
    CallPtr call;
    ParticipantPtr participant;
    if (!findCallByTransportId(transportId, call, participant)) {
        VLOG_WARNING("onConferenceStateChanged: no listed call for uuid = %s", transportId.c_str());
        return;
    }
    // Both lists are fetched before setConferenceParticipants stores the new members; afterwards a
    // newcomer could no longer be told from a known member.
    const auto current = call->getConferenceParticipants();
    const auto left = call->getLeftParticipants();
    const std::string streamId = call->getTransportId(participant);
    for (const ParticipantPtr& member : members) {
        // A member who left and came back keeps the stream it had.
        if (member->getSipId() != participant->getSipId() && !containsSipId(current, member) &&
            !containsSipId(left, member)) {
            // The key is the leg's transport id followed by the member's id: "a1" and "7" give
            // "a17", the form recordStatusChange uses to end the streams of leavers. The leg's own
            // participant is skipped because its stream runs under the plain transport id.
            startCallStream(streamId + member->getId(), call->getId(), member->getId(), false);
        }
    }
    call->setConferenceParticipants(members);
    // The members have to be stored first, because onCallStatusChanged derives the conference flag
    // from them before it sends the update. The leg's current state is repeated, not changed.
    onCallStatusChanged(transportId, call->getParticipantCallState(participant));
}

void CallHandler::onConferenceStateChangedForMe(std::string transportId, bool added) {
    VLOG_INFO("CallHandler::onConferenceStateChangedForMe");
    CallPtr call;
    ParticipantPtr participant;
    if (!findCallByTransportId(transportId, call, participant)) {
        VLOG_WARNING("onConferenceStateChangedForMe: no listed call for uuid = %s", transportId.c_str());
        return;
    }
    call->setConference(added);
    // The flag belongs to the call and not to one leg, so no participant is given. Sending
    // directly also avoids the state effects that callStatusUpdate would run.
    sendCallUpdate(call, nullptr);
}

} // namespace vantorel
