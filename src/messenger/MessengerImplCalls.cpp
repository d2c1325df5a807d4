// The engine's call operations: each posts its request to the core thread, where the call
// handler carries it out; a request posted from the core thread itself is handled at once.

#include "communication-sdk/Call.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/Participant.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

namespace {

// A single participant becomes a list here, so that the operations for one and for several people
// can share the same requests. Most operations check the database on the caller's thread, build a
// request and post it. Hang-up, pause, resume, merge and adding people meet in doCallAction, which
// chooses the form of the request by whether the list is empty; a null participant therefore turns
// into an action on the call without naming anyone. Queries return an id and take a callback,
// while the plain actions return nothing.
std::vector<std::shared_ptr<Participant>> listOf(std::shared_ptr<Participant> participant) {
    // Without this test a null pointer would give a list of size 1 holding a null, and the empty()
    // test in doCallAction would take it for a named participant.
    if (!participant) {
        return {};
    }
    return {std::move(participant)};
}

} // namespace

void MessengerImpl::doCall(std::shared_ptr<Participant> participant, bool video) {
    checkDatabaseOpen("void MessengerImpl::doCall(std::shared_ptr<Participant>, bool)", __LINE__);
    // The null first argument says that there is no existing call to work on; the overloads below
    // pass the caller's call in that place.
    postToCore(std::make_shared<CallReq>(nullptr, listOf(std::move(participant)), video));
}

void MessengerImpl::doCall(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video) {
    checkDatabaseOpen("void MessengerImpl::doCall(std::shared_ptr<Call>, std::shared_ptr<Participant>, bool)",
                      __LINE__);
    postToCore(std::make_shared<CallReq>(std::move(call), listOf(std::move(participant)), video));
}

void MessengerImpl::doCall(std::shared_ptr<Call> call,
                           const std::vector<std::shared_ptr<Participant>>& participants, bool video) {
    checkDatabaseOpen("void MessengerImpl::doCall(std::shared_ptr<Call>, const "
                      "std::vector<std::shared_ptr<Participant>>&, bool)",
                      __LINE__);
    // The list goes on as given: unlike listOf, nothing here drops null entries.
    postToCore(std::make_shared<CallReq>(std::move(call), participants, video));
}

void MessengerImpl::doCall(const std::vector<std::shared_ptr<Participant>>& participants) {
    checkDatabaseOpen("void MessengerImpl::doCall(const std::vector<std::shared_ptr<Participant>>&)",
                      __LINE__);
    // This overload posts a different request type. Calling it with a list is not the same as
    // calling the overload above with a null call and video off, which still posts a CallReq.
    postToCore(std::make_shared<ConferenceReq>(participants));
}

void MessengerImpl::doAnswer(std::shared_ptr<Call> call, bool video) {
    checkDatabaseOpen("void MessengerImpl::doAnswer(std::shared_ptr<Call>, bool)", __LINE__);
    postToCore(std::make_shared<AnswerReq>(std::move(call), video));
}

void MessengerImpl::doReject(std::shared_ptr<Call> call, _CallRejectReason reason) {
    checkDatabaseOpen("void MessengerImpl::doReject(std::shared_ptr<Call>, _CallRejectReason)", __LINE__);
    postToCore(std::make_shared<RejectReq>(std::move(call), reason));
}

void MessengerImpl::doHangup(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) {
    checkDatabaseOpen("void MessengerImpl::doHangup(std::shared_ptr<Call>, std::shared_ptr<Participant>)",
                      __LINE__);
    // The database was checked under this method's own name before the shared step, because
    // doCallAction makes no check itself. A new action that uses it has to bring its own check.
    doCallAction(CallActionHangup, std::move(call), listOf(std::move(participant)), false);
}

void MessengerImpl::doPause(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) {
    checkDatabaseOpen("void MessengerImpl::doPause(std::shared_ptr<Call>, std::shared_ptr<Participant>)",
                      __LINE__);
    doCallAction(CallActionPause, std::move(call), listOf(std::move(participant)), false);
}

void MessengerImpl::doResume(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) {
    checkDatabaseOpen("void MessengerImpl::doResume(std::shared_ptr<Call>, std::shared_ptr<Participant>)",
                      __LINE__);
    doCallAction(CallActionResume, std::move(call), listOf(std::move(participant)), false);
}

void MessengerImpl::doMerge(std::shared_ptr<Call> call) {
    checkDatabaseOpen("void MessengerImpl::doMerge(std::shared_ptr<Call>)", __LINE__);
    // The empty list makes doCallAction take the form without participants, so the false for video
    // is not passed on.
    doCallAction(CallActionMerge, std::move(call), {}, false);
}

void MessengerImpl::addParticipant(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                   bool video) {
    checkDatabaseOpen(
        "void MessengerImpl::addParticipant(std::shared_ptr<Call>, std::shared_ptr<Participant>, bool)",
        __LINE__);
    // A null participant still posts the add action, but as a request that carries neither
    // participants nor the video flag.
    doCallAction(CallActionAddParticipants, std::move(call), listOf(std::move(participant)), video);
}

void MessengerImpl::addParticipants(std::shared_ptr<Call> call,
                                    const std::vector<std::shared_ptr<Participant>>& participants,
                                    bool video) {
    checkDatabaseOpen("void MessengerImpl::addParticipants(std::shared_ptr<Call>, const "
                      "std::vector<std::shared_ptr<Participant>>&, bool)",
                      __LINE__);
    doCallAction(CallActionAddParticipants, std::move(call), participants, video);
}

void MessengerImpl::doCallAction(int32_t action, std::shared_ptr<Call> call,
                                 std::vector<std::shared_ptr<Participant>> participants, bool video) {
    // The cast does not test the range. Every caller here passes one of the CallAction constants,
    // and a new caller must do the same.
    const auto typed = static_cast<CallAction>(action);
    // The list's emptiness is read before either branch runs, and just one branch runs, so moving
    // the call in both is sound. For example, doPause with a participant brings a list of one and
    // takes the longer form with video false; doPause with null brings an empty list and takes the
    // form with the action and the call alone. Video set to true is lost with an empty list.
    postToCore(participants.empty()
                   ? std::make_shared<CallActionReq>(typed, std::move(call))
                   : std::make_shared<CallActionReq>(typed, std::move(call), std::move(participants), video));
}

std::string MessengerImpl::getParticipantCallStatus(std::shared_ptr<Participant> participant,
                                                    ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getParticipantCallStatus(std::shared_ptr<Participant>, "
                      "ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<ParticipantCallStatusReq>(std::move(participant)),
                      std::move(callback));
}

std::string MessengerImpl::mergeCalls(std::shared_ptr<Call> first, std::shared_ptr<Call> second) {
    checkDatabaseOpen("std::string MessengerImpl::mergeCalls(std::shared_ptr<Call>, std::shared_ptr<Call>)",
                      __LINE__);
    // The request is held in a variable because its id is read after posting. This reference keeps
    // it alive until then, even if it has been handled in the meantime.
    const auto request = std::make_shared<MergeCallsReq>(std::move(first), std::move(second));
    postToCore(request);
    // There is no callback to set, so this id is all the caller has to recognise the request by.
    return request->getRequestId();
}

std::string MessengerImpl::getCoreCallStatus(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getCoreCallStatus(ResultCallback)", __LINE__);
    return postToCore(std::make_shared<CoreCallStatusReq>(), std::move(callback));
}

std::string MessengerImpl::getNumberOfCalls(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getNumberOfCalls(ResultCallback)", __LINE__);
    return postToCore(std::make_shared<CoreNumberOfCallsReq>(), std::move(callback));
}

std::string MessengerImpl::getCallStatistics(std::shared_ptr<Call> call, std::int32_t intervalSeconds,
                                             ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getCallStatistics(std::shared_ptr<Call>, int32_t, ResultCallback)",
                      __LINE__);
    // The interval is passed on unchecked, zero and negative values included.
    return postToCore(std::make_shared<CallStatisticsReq>(std::move(call), intervalSeconds), std::move(callback));
}

std::string MessengerImpl::callStateToString(std::int32_t state) {
    // The qualifier is needed: inside the class the bare name finds this member first, and it
    // would call itself without end.
    return vantorel::callStateToString(state);
}

// Every peer that presents a certificate has it checked, whatever kind of participant the
// phone book says it is: a wrong type must not let a peer skip the check.
void MessengerImpl::checkDtlsCertificate(const std::string& sipId, const std::string& certificatePem,
                                         std::shared_ptr<Call> call,
                                         std::shared_ptr<Participant> participant) {
    // This test must stay ahead of the type query below, which dereferences the participant.
    // Returning here means that no check request is posted at all.
    if (!participant) {
        VLOG_WARNING("DTLS certificate check of %s without a participant: the peer stays unverified", sipId.c_str());
        return;
    }
    if (participant->getType() != TavimoUser) {
        // A variadic call does not convert its arguments to suit the format, so the enum is cast
        // to the int that %d reads.
        VLOG(1, "DTLS certificate check of %s, a participant of type %d", sipId.c_str(),
             static_cast<int>(participant->getType()));
    }
    // Unlike the call operations above, this goes to the SDK thread and makes no database check
    // first. The participant is moved only now, after its type has been read.
    postToSdk(
        std::make_shared<DtlsCertCheckReq>(sipId, certificatePem, std::move(call), std::move(participant)));
}

} // namespace vantorel
