// The call handler against the fake transport: the call list, the per-state effects, the
// call requests and the conference operations.

#include "CallHandlerFixture.h"
#include "communication-sdk/AudioResources.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MediaRequests.h"
#include "handlers/calls/CallHandler.h"
#include "misc/log.h"
#include "threads/RequestRouter.h"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantorel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::An;

using CallHandlerCalls = CallHandlerFixture;

// Follows one call from the request to its end. The handler takes a leg's state from the
// transport's reports, which the test plays by hand, so between two reports it can check what a
// request alone has changed.
TEST_F(CallHandlerCalls, AnOutgoingCallRunsThroughItsStatesWithTonesAndLeavesTheListWhenItEnds) {
    dispatch(std::make_shared<CallReq>(bob, true));
    ASSERT_EQ(transport->callsOf("invite"), std::vector<std::string>{"invite(set, set, true)"});
    ASSERT_FALSE(handler->isIdle());
    dispatch(std::make_shared<ParticipantCallStatusReq>(bob));
    EXPECT_EQ(events->of<ParticipantCallStatusResp>().back()->getCall(), nullptr)
        << "bob is not active before the transport reports a state";
    // Until the transport has named its SIP call, the leg is known by an id that the handler made
    // for it. The transport asks for that id and uses it in its first report.
    const std::string id = handler->getTransportIdForParticipant(bob);
    EXPECT_EQ(id.size(), 36u) << "the leg waits for its SIP call";
    // This first report ties the SIP call to the leg. From here on no leg of bob's is waiting, so
    // the lookup by participant comes back empty and the id is read from the call instead.
    handler->onCallStatusChanged(id, CallStatePreDialling);
    EXPECT_TRUE(handler->getTransportIdForParticipant(bob).empty()) << "the SIP call has its id now";
    dispatch(std::make_shared<ParticipantCallStatusReq>(bob));
    const auto placed = events->of<ParticipantCallStatusResp>().back()->getCall();
    ASSERT_NE(placed, nullptr);
    const auto leg = placed->getParticipants(false).front();
    EXPECT_TRUE(placed->isOutgoing(leg));
    EXPECT_TRUE(placed->hasVideo(leg));

    report(placed, leg, CallStateDialling);
    EXPECT_EQ(transport->callsOf("playLocal"), std::vector<std::string>{"playLocal(dialing.wav)"});
    handler->onCallRinging(placed->getTransportId(leg));
    // Has to be set before the running state is reported, because that is when the handler reads
    // the video from the transport. The call was placed with video, so the flag changes from true
    // to false.
    transport->participantsWithVideo = false;
    reportAll(placed, leg, {CallStateCallConnected, CallStateCallRunning});
    EXPECT_EQ(transport->callsOf("playLocal").back(), "playLocal(zrtp.wav)");
    EXPECT_EQ(placed->getCallEndedReason(leg), CallEndedReasonUnknown);
    EXPECT_FALSE(placed->hasVideo(leg)) << "the running call's video is what the transport reports";
    reportAll(placed, leg, {CallStateCallPausedByMe, CallStateCallRunning});
    EXPECT_EQ(transport->callsOf("playLocal").size(), 2u) << "the tone of running plays only the first time";

    // The hang-up stores the reason at once: Normal, since the leg had been running. State and
    // list entry wait for the report of the end.
    dispatch(action(CallActionHangup, placed));
    EXPECT_EQ(transport->callsOf("terminateCall").size(), 1u);
    EXPECT_EQ(placed->getCallEndedReason(leg), CallEndedReasonNormal);
    EXPECT_TRUE(handler->findCall(placed)) << "the state changes only when the transport reports the end";
    report(placed, leg, CallStateCallEnded);
    EXPECT_FALSE(handler->findCall(placed));
    EXPECT_EQ(placed->getParticipantCallState(leg), CallStateCallEnded);
    // PreDialling, Dialling, Connected, Running, PausedByMe, Running, Ended: one update each.
    size_t updates = 0;
    // Counts the updates of this call only. The ringing report and the hang-up request post none
    // of their own, so the number equals that of the reported states.
    for (const auto& update : events->of<CallResp>()) {
        updates += update->getCall() == placed ? 1 : 0;
    }
    EXPECT_EQ(updates, 7u);
    EXPECT_TRUE(errorCodes().empty());
}

// An incoming leg starts with the reason "missed", so a call that ends before it runs needs no
// further step to count as missed. Running resets the reason to Unknown.
TEST_F(CallHandlerCalls, AnIncomingCallIsMissedUntilItRunsAndAnsweringWithoutVideoClearsTheFlag) {
    const auto call = incomingCall(bob);
    ASSERT_EQ(events->of<IncomingCall>().size(), 1u);
    const auto leg = call->getParticipants(false).front();
    EXPECT_EQ(call->getParticipantCallState(leg), CallStateIncoming);
    EXPECT_FALSE(call->isOutgoing(leg));
    EXPECT_EQ(call->getCallEndedReason(leg), CallEndedReasonCallMissed);
    EXPECT_EQ(call->getCallServerId(leg), "sip-call-id");
    // Set by hand so that there is a flag for the answer without video to clear.
    call->setHasVideo(leg, true);
    dispatch(std::make_shared<AnswerReq>(call, false));
    EXPECT_EQ(transport->callsOf("acceptCall"), std::vector<std::string>{"acceptCall(set, set, false)"});
    EXPECT_FALSE(call->hasVideo(leg));
    reportAll(call, leg, {CallStateCallConnected, CallStateCallRunning});
    EXPECT_EQ(call->getCallEndedReason(leg), CallEndedReasonUnknown);
    // The transport's end report can still replace it.
    handler->updateCallEndedReason(call->getTransportId(leg), CallEndedReasonCallAcceptedElsewhere);
    EXPECT_EQ(call->getCallEndedReason(leg), CallEndedReasonCallAcceptedElsewhere);
}

// The reason stored in the call and the one passed to the transport are separate: the first is
// translated, the second goes through unchanged.
TEST_F(CallHandlerCalls, RejectReasonsAreStoredBeforeTheCallIsDeclined) {
    struct Case {
        _CallRejectReason reason;
        CallEndedReason stored;
    };
    // The 7 is none of the named reasons. It leaves the "missed" of an incoming call in place and
    // still reaches the transport as 7.
    for (const auto& c : {Case{CallRejectReasonRejected, CallEndedReasonCallRejected},
                          Case{CallRejectReasonBusy, CallEndedReasonBusy},
                          Case{static_cast<_CallRejectReason>(7), CallEndedReasonCallMissed}}) {
        const auto call = incomingCall(bob);
        const auto leg = call->getParticipants(false).front();
        dispatch(std::make_shared<RejectReq>(call, c.reason));
        EXPECT_EQ(call->getCallEndedReason(leg), c.stored) << c.reason;
        EXPECT_EQ(transport->callsOf("declineCall").back(),
                  "declineCall(set, set, " + std::to_string(c.reason) + ")");
        // Takes the call off the list, so that the next round starts without one and the handler
        // is idle after the last.
        report(call, leg, CallStateCallEnded);
    }
    EXPECT_TRUE(handler->isIdle());
}

// The leg fails inside the request itself, without any report from the transport, and the
// application hears of it through a single update.
TEST_F(CallHandlerCalls, AnInvitationTheTransportCannotSendFailsTheParticipant) {
    transport->invitesSucceed = false;
    const auto call = placeCall({bob});
    const auto leg = call->getParticipants(true).front();
    EXPECT_EQ(call->getParticipantCallState(leg), CallStateCallFailed);
    EXPECT_EQ(call->getCallEndedReason(leg), CallEndedReasonError);
    EXPECT_TRUE(call->isEnded());
    EXPECT_EQ(events->of<CallResp>().size(), 1u);
    EXPECT_TRUE(handler->isIdle()) << "a call whose every leg failed leaves the list";
}

// Each refusal has a code of its own, from 0 to 5 in the order of the table. The cases share one
// handler, and calls placed by earlier cases stay listed.
TEST_F(CallHandlerCalls, RefusedOperationsAnswerTheirErrorCodes) {
    const auto unlisted = newCall({bob});
    // The steps are kept as functions so that a case creates its calls only when its turn comes,
    // after the events have been cleared.
    struct Case {
        const char* what;
        std::function<void()> run;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"answer of an unlisted call", [&] { dispatch(std::make_shared<AnswerReq>(unlisted, false)); }, 0},
        {"reject of an unlisted call",
         [&] { dispatch(std::make_shared<RejectReq>(unlisted, CallRejectReasonBusy)); }, 1},
        {"state of an unlisted call", [&] { handler->callStatusUpdate(unlisted, bob, CallStateCallRunning); },
         2},
        {"call without participants", [&] { dispatch(std::make_shared<CallReq>(newCall({}), false)); }, 3},
        {"adding to an incoming call",
         [&] { dispatch(action(CallActionAddParticipants, incomingCall(carol), {bob})); }, 4},
        {"hang-up of a named participant that is not active",
         [&] {
             // Nothing has been reported for bob's leg yet, so it is not active. Named explicitly
             // it gives code 5; a hang-up of the whole call skips such a leg without an error.
             const auto call = placeCall({bob});
             dispatch(action(CallActionHangup, call, {call->getParticipants(false).front()}));
         },
         5},
    };
    for (const auto& c : cases) {
        events->clear();
        c.run();
        EXPECT_EQ(errorCodes(), std::vector<int32_t>{c.code}) << c.what;
    }
    // The third case tried to set this state to running, so None shows that the refusal came
    // before anything was stored.
    EXPECT_EQ(unlisted->getParticipantCallState(bob), CallStateNone)
        << "the state of an unlisted call is not stored";
}

// Carol is not part of the call, so naming her yields 6 for the pause and 7 for the resume, and
// neither request reaches the transport.
TEST_F(CallHandlerCalls, PauseAndResumeGoToTheActiveParticipantOrAnswerSixAndSeven) {
    const auto call = placeCall({bob});
    const auto leg = call->getParticipants(false).front();
    reportAll(call, leg,
              {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
    dispatch(action(CallActionPause, call, {carol}));
    dispatch(action(CallActionResume, call, {carol}));
    EXPECT_EQ(errorCodes(), (std::vector<int32_t>{6, 7}));
    // Without a name the request goes to the active participant; the resume below names the leg,
    // and both ways must work.
    dispatch(action(CallActionPause, call));
    EXPECT_EQ(transport->callsOf("pauseCall").size(), 1u);
    report(call, leg, CallStateCallPausedByMe);
    dispatch(action(CallActionResume, call, {leg}));
    EXPECT_EQ(transport->callsOf("resumeCall").size(), 1u);
    // From here the hold belongs to the other side. The resume is refused with 7 and the number of
    // resumeCall entries stays at 1.
    report(call, leg, CallStateCallPausedByRemote);
    events->clear();
    dispatch(action(CallActionResume, call));
    EXPECT_EQ(errorCodes(), std::vector<int32_t>{7})
        << "a call held by the other side cannot be resumed here";
    EXPECT_EQ(transport->callsOf("resumeCall").size(), 1u);
}

// A connected leg has no media to pause yet, so the wish is kept in the call as a pending pause
// and carried out with the report that the call runs. A resume before that report withdraws it.
TEST_F(CallHandlerCalls, APauseBeforeTheMediaRunsWaitsForItUnlessAResumeCancelsIt) {
    for (const bool resumeInBetween : {false, true}) {
        const auto call = placeCall({bob});
        const auto leg = call->getParticipants(false).front();
        reportAll(call, leg, {CallStatePreDialling, CallStateDialling, CallStateCallConnected});
        // The transport's log is not emptied between the rounds, so the difference counts: the
        // first round adds one pause, the second none.
        const size_t pausesBefore = transport->callsOf("pauseCall").size();
        dispatch(action(CallActionPause, call));
        EXPECT_EQ(call->getPendingPause(), 1);
        if (resumeInBetween) {
            dispatch(action(CallActionResume, call));
        }
        report(call, leg, CallStateCallRunning);
        EXPECT_EQ(transport->callsOf("pauseCall").size() - pausesBefore, resumeInBetween ? 0u : 1u);
        EXPECT_EQ(call->getPendingPause(), 0);
        report(call, leg, CallStateCallEnded);
    }
}

// Before a call is established there is nothing to hold, so pauseCall() ends it: an outgoing leg
// is terminated and an incoming one declined.
TEST_F(CallHandlerCalls, APauseWhileDiallingHangsUpAndWhileRingingInDeclinesAsBusy) {
    const auto outgoing = placeCall({bob});
    report(outgoing, bob, CallStateDialling);
    handler->pauseCall(outgoing, bob);
    EXPECT_EQ(transport->callsOf("terminateCall").size(), 1u);
    const auto incoming = incomingCall(carol);
    handler->pauseCall(incoming, carol);
    // The last argument is the reject reason, as in the test of the reject reasons.
    EXPECT_EQ(transport->callsOf("declineCall"), std::vector<std::string>{"declineCall(set, set, 1)"});
}

// Three legs at different stages: bob has run, carol has got as far as PreDialling and dave has no
// SIP call. Two legs are therefore terminated, bob's with Normal and carol's with Cancelled.
TEST_F(CallHandlerCalls, HangingUpTheWholeCallSkipsInactiveLegsAndSetsTheReasonByWhetherTheLegRan) {
    transport->participantsInConference = false;
    const auto call = placeCall({bob, carol});
    reportAll(call, bob,
              {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
    report(call, carol, CallStatePreDialling);
    person("dave", "Dave");
    const auto dave = storedPerson("dave@example.org");
    // Added to the call directly, past the handler, so that no invitation is sent for dave and his
    // leg stays without a state.
    call->addParticipant(dave, false);
    dispatch(action(CallActionHangup, call));
    EXPECT_TRUE(errorCodes().empty()) << "a whole-call hang-up never answers code 5";
    EXPECT_EQ(transport->callsOf("terminateCall").size(), 2u) << "dave has not been dialled yet";
    EXPECT_EQ(call->getCallEndedReason(bob), CallEndedReasonNormal);
    EXPECT_EQ(call->getCallEndedReason(carol), CallEndedReasonCallCancelled);
}

// Time moves only through wallClock, so the limit can be tested to the second: nothing happens at
// 30 s, both calls end at 31 s. The reason depends on whether the callee's phone was reported
// ringing.
TEST_F(CallHandlerCalls, OutgoingCallsTimeOutStrictlyAfterThirtySecondsAndTheRingingTimeOutEndsThePass) {
    const auto quiet = placeCall({bob});
    const auto ringing = placeCall({carol});
    reportAll(quiet, bob, {CallStatePreDialling, CallStateDialling});
    reportAll(ringing, carol, {CallStatePreDialling, CallStateDialling});
    handler->onCallRinging(ringing->getTransportId(carol));

    wallClock += 30s;
    handler->checkCallTimeouts();
    EXPECT_TRUE(transport->callsOf("terminateCall").empty()) << "exactly 30 s ends nothing";

    wallClock += 1s;
    handler->checkCallTimeouts();
    EXPECT_EQ(transport->callsOf("terminateCall").size(), 2u);
    EXPECT_EQ(quiet->getCallEndedReason(bob), CallEndedReasonCalleeNotReached);
    EXPECT_EQ(ringing->getCallEndedReason(carol), CallEndedReasonCallMissed);

    // The ringing time-out ends the pass: the call listed after it waits for the next pass.
    const auto later = placeCall({bob});
    reportAll(later, bob, {CallStatePreDialling, CallStateDialling});
    // No end was reported for this call, so it is still listed and dialling. It now counts as
    // ringing and stands before the later call, which makes it the one hang-up of the next pass.
    handler->onCallRinging(quiet->getTransportId(bob));
    report(ringing, carol, CallStateCallEnded);
    // The later call is overdue as well, by the same second. It is spared only because the pass
    // ends with the ringing call before it, and its reason therefore stays Unknown.
    wallClock += 31s;
    const size_t before = transport->callsOf("terminateCall").size();
    handler->checkCallTimeouts();
    EXPECT_EQ(transport->callsOf("terminateCall").size() - before, 1u);
    EXPECT_EQ(later->getCallEndedReason(bob), CallEndedReasonUnknown);
}

// The list shrinks while the pass is walking it, so the pass must neither use an entry that is
// gone nor skip the one that moves up.
TEST_F(CallHandlerCalls, TheTimeOutPassSurvivesCallsThatEndInsideTheirHangUp) {
    // As liblinphone does: the end is reported from inside the hang-up, which takes the call
    // off the list that the pass walks.
    transport->whileTerminating = [this](const auto& call, const auto& participant) {
        report(call, participant, CallStateCallEnded);
    };
    // With two calls an entry is left after the first removal; with one the list becomes empty in
    // the middle of the pass.
    for (const size_t listed : {2u, 1u}) {
        SCOPED_TRACE(listed);
        std::vector<std::shared_ptr<Call>> calls;
        for (const auto& callee : {bob, carol}) {
            // Limits the number of calls: a round of 2 places one for bob and one for carol, a
            // round of 1 only bob's.
            if (calls.size() < listed) {
                calls.push_back(placeCall({callee}));
                reportAll(calls.back(), callee, {CallStatePreDialling, CallStateDialling});
            }
        }
        const size_t before = transport->callsOf("terminateCall").size();
        wallClock += 31s;
        handler->checkCallTimeouts();
        // Exactly one hang-up per call: a smaller difference would mean a skipped call, a larger
        // one a call ended twice.
        EXPECT_EQ(transport->callsOf("terminateCall").size() - before, listed);
        for (const auto& call : calls) {
            const auto leg = call->getParticipants(true).front();
            EXPECT_EQ(call->getParticipantCallState(leg), CallStateCallEnded);
            EXPECT_EQ(call->getCallEndedReason(leg), CallEndedReasonCalleeNotReached);
            EXPECT_FALSE(handler->findCall(call));
        }
    }
}

// Being listed in a call is not enough. Bob is dialling in the first call and has no state in the
// second, so the first is the answer; carol has no state in her only call and gets "not in a call"
// with a null call.
TEST_F(CallHandlerCalls, ParticipantCallStatusAnswersTheFirstCallInWhichThePersonIsActive) {
    const auto first = placeCall({bob});
    reportAll(first, bob, {CallStatePreDialling, CallStateDialling});
    const auto second = placeCall({carol, bob});
    dispatch(std::make_shared<ParticipantCallStatusReq>(bob));
    const auto answer = events->of<ParticipantCallStatusResp>().back();
    EXPECT_EQ(answer->getInCall(), 1);
    EXPECT_EQ(answer->getCall(), first);
    dispatch(std::make_shared<ParticipantCallStatusReq>(carol));
    EXPECT_EQ(events->of<ParticipantCallStatusResp>().back()->getInCall(), 0)
        << "carol is listed but not dialled";
    EXPECT_EQ(events->of<ParticipantCallStatusResp>().back()->getCall(), nullptr);
}

// Two callees lead to one conference invitation instead of single ones, whether they come as a
// ConferenceReq or as a call with two participants.
TEST_F(CallHandlerCalls, TwoParticipantsMakeALocallyHostedConferenceWithoutTonesAndARefusalAnswersEight) {
    dispatch(std::make_shared<ConferenceReq>(Call::Participants{bob, carol}));
    ASSERT_EQ(transport->callsOf("inviteConference"), std::vector<std::string>{"inviteConference(set, [2])"});
    EXPECT_TRUE(transport->callsOf("invite").empty());
    EXPECT_FALSE(handler->isIdle());

    // The first conference stays listed. The refused one answers code 8 and nothing else, and
    // keeps its marks as a conference hosted here.
    transport->invitesSucceed = false;
    const auto refused = placeCall({bob, carol});
    EXPECT_EQ(errorCodes(), std::vector<int32_t>{8});
    EXPECT_TRUE(refused->isHostedByMe());
    EXPECT_TRUE(refused->isConference());
    EXPECT_TRUE(refused->isParticipantInConference(bob));
    // No status tone while a conference is being placed.
    reportAll(refused, bob, {CallStatePreDialling, CallStateDialling});
    EXPECT_TRUE(transport->callsOf("playLocal").empty());
}

// Adding someone to a running call does not make it a conference: carol is invited like a single
// callee, and the merge is the step that joins the legs.
TEST_F(CallHandlerCalls, ANewParticipantOfARunningCallGetsItsOwnSipCallAndAMergeJoinsThem) {
    const auto call = placeCall({bob});
    reportAll(call, bob,
              {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
    dispatch(action(CallActionAddParticipants, call, {carol}));
    EXPECT_EQ(transport->callsOf("invite").size(), 2u) << "one SIP call per new participant";
    EXPECT_TRUE(transport->callsOf("inviteConference").empty());
    reportAll(call, carol,
              {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});

    // Two separate steps on the transport: each of the two legs is added, then the local side
    // enters once.
    dispatch(action(CallActionMerge, call));
    EXPECT_EQ(transport->callsOf("addCallToConference").size(), 2u);
    EXPECT_EQ(transport->callsOf("enterConference").size(), 1u);
    // Puts the fake into the state after the merge. The repeated merge finds every leg and the
    // local side inside, so both counts stay as they were.
    transport->inConference = true;
    transport->participantsInConference = true;
    dispatch(action(CallActionMerge, call));
    EXPECT_EQ(transport->callsOf("addCallToConference").size(), 2u) << "everyone is in already";
    EXPECT_EQ(transport->callsOf("enterConference").size(), 1u);
}

// The merge keeps the second call: bob moves over from the first, which leaves the list. Code that
// holds on to the first call after a merge has one the handler no longer knows.
TEST_F(CallHandlerCalls,
       MergingTwoListedCallsLeavesOneConferenceAndAMergeWithItselfOrAnUnlistedCallIsRefused) {
    const auto first = placeCall({bob});
    const auto second = placeCall({carol});
    const auto unlisted = newCall({bob});
    // The three pairs are a call with itself, an unlisted second call and an unlisted first call.
    // A refusal is still answered, hence three responses, but no participant moves.
    for (const auto& [a, b] :
         {std::pair{first, first}, std::pair{first, unlisted}, std::pair{unlisted, second}}) {
        dispatch(std::make_shared<MergeCallsReq>(a, b));
    }
    EXPECT_EQ(events->of<MergeCallsResp>().size(), 3u);
    EXPECT_EQ(first->getParticipants(false).size(), 1u);
    EXPECT_EQ(unlisted->getParticipants(false).size(), 1u);
    EXPECT_TRUE(transport->callsOf("addCallToConference").empty());

    reportAll(first, bob,
              {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
    reportAll(second, carol,
              {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
    dispatch(std::make_shared<MergeCallsReq>(first, second));
    EXPECT_FALSE(handler->findCall(first));
    ASSERT_TRUE(handler->findCall(second));
    EXPECT_TRUE(second->isConference());
    EXPECT_EQ(second->getParticipants(false).size(), 2u);
    EXPECT_EQ(transport->callsOf("addCallToConference").size(), 2u);
}

// A conference report names the call through the transport id of one leg and brings the complete
// list of members. The handler compares that list with what it knows to see who has joined or
// left.
TEST_F(CallHandlerCalls, ConferenceReportsReReportTheStateAndFollowTheMembers) {
    const auto call = placeCall({bob});
    reportAll(call, bob,
              {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
    const auto id = call->getTransportId(bob);
    events->clear();
    handler->onConferenceStateChanged(id, {bob, carol});
    EXPECT_EQ(events->of<CallResp>().size(), 1u) << "the state is reported again";
    EXPECT_TRUE(call->isConference());
    // Carol is missing from this list, which counts as having left; there is no separate report
    // for that.
    handler->onConferenceStateChanged(id, {bob});
    EXPECT_EQ(call->getLeftParticipants().size(), 1u);
    handler->onConferenceStateChanged(id, {bob, carol});
    EXPECT_TRUE(call->getLeftParticipants().empty()) << "a member who is back has not left";
    handler->onConferenceStateChangedForMe(id, false);
    EXPECT_FALSE(call->isConference());
    // A change of the local side concerns no single participant, so the update carries null in
    // that place.
    EXPECT_EQ(events->of<CallResp>().back()->getParticipant(), nullptr);

    // Neither the start nor the end of the conference brings a transport id, so the one listed
    // call is the one that is changed.
    handler->onConferenceStarted(true);
    EXPECT_TRUE(call->isHostedByMe());
    events->clear();
    handler->onConferenceEnded();
    EXPECT_FALSE(call->isHostedByMe());
    EXPECT_TRUE(call->getConferenceParticipants().empty());
    EXPECT_EQ(events->of<CallResp>().size(), 1u);
    // The second end finds no host mark and no members left to clear, so the application is not
    // told again.
    events->clear();
    handler->onConferenceEnded();
    EXPECT_TRUE(events->of<CallResp>().empty()) << "nothing changed, nothing reported";
}

TEST_F(CallHandlerCalls, ReportsForCallsThatAreNotListedAreLoggedAndIgnored) {
    const auto call = placeCall({bob});
    // Placing the call may have posted events of its own, so the comparison starts from their
    // number and not from zero.
    const size_t updates = events->all().size();
    handler->onCallStatusChanged("no-such-call", CallStateCallRunning);
    handler->onCallAuthenticated("no-such-call", "token");
    handler->onDtlsPeerCertificate("no-such-call", "NULL");
    handler->updateCallEndedReason("no-such-call", CallEndedReasonError);
    handler->setCallHasVideo("no-such-call", true);
    handler->onConferenceStateChanged("no-such-call", {carol});
    handler->onConferenceStateChangedForMe("no-such-call", true);
    EXPECT_EQ(events->all().size(), updates);
    EXPECT_TRUE(log.mentions("no listed call for transport id no-such-call"));
    // Bob's leg has no SIP call yet, and a report under an unknown id must not be taken for the
    // one it is waiting for.
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateNone);
}

TEST_F(CallHandlerCalls, AConferenceEndWithoutALiveParticipantInTheFirstCallLeavesItAlone) {
    // Adding nobody to an empty call lists it without participants.
    const auto empty = newCall({});
    // A call request without participants is refused with code 3, so adding nobody is the way to
    // get a call with an empty participant list onto the handler's list.
    dispatch(action(CallActionAddParticipants, empty));
    ASSERT_TRUE(handler->findCall(empty));
    // The first listed call has no one to whom the end could be reported; this must be noticed
    // before a participant is fetched from it.
    handler->onConferenceEnded();
    EXPECT_TRUE(log.mentions("has no live participant"));
    EXPECT_TRUE(events->of<CallResp>().empty());
}

// A null object must not wipe what was set before: the dialling tone that still plays was not set
// by this test but was there when it began.
TEST_F(CallHandlerCalls, AudioResourcesWithoutAnObjectKeepTheFormerOnes) {
    dispatch(std::make_shared<SetAudioResourcesReq>(nullptr));
    EXPECT_TRUE(log.mentions("SetAudioResourcesReq without resources ignored"));
    const auto call = placeCall({bob});
    reportAll(call, bob, {CallStatePreDialling, CallStateDialling});
    EXPECT_EQ(transport->callsOf("playLocal"), std::vector<std::string>{"playLocal(dialing.wav)"});
}

// Encryption and identity are kept apart. The leg is encrypted and keeps its token, yet without a
// certificate the peer is marked unverified, the call stays up and no CallAuthenticated is posted.
TEST_F(CallHandlerCalls, AnAuthenticatedCallWithoutAPeerCertificateStaysUpAndUnverified) {
    auto resources = std::make_shared<AudioResources>();
    resources->setResource(1, "sas.wav");
    dispatch(std::make_shared<SetAudioResourcesReq>(resources));
    const auto call = incomingCall(bob);
    const auto id = call->getTransportId(bob);
    handler->onCallAuthenticated(id, "ab12");
    EXPECT_FALSE(call->isPeerUnverified(bob)) << "not known before the certificate is reported";
    // Taken after the first report, so that the one additional update is known to come from the
    // certificate.
    const auto updates = events->of<CallResp>().size();
    // The text "NULL", not a null pointer, stands for a missing certificate; the second call shows
    // that an empty text is treated the same way.
    handler->onDtlsPeerCertificate(id, "NULL");
    EXPECT_TRUE(events->of<CallAuthenticated>().empty());
    EXPECT_EQ(call->getAuthenticationToken(bob), "ab12");
    EXPECT_TRUE(call->isPeerUnverified(bob)) << "encrypted, yet never to be shown as verified";
    EXPECT_FALSE(call->isAuthenticated(bob)) << "nothing checked the peer";
    EXPECT_EQ(events->of<CallResp>().size(), updates + 1) << "the application is told";
    EXPECT_EQ(transport->callsOf("playLocal"), std::vector<std::string>{"playLocal(sas.wav)"});
    EXPECT_TRUE(transport->callsOf("terminateCall").empty());
    EXPECT_TRUE(log.mentions("is not verified"));

    const auto other = incomingCall(carol);
    handler->onDtlsPeerCertificate(other->getTransportId(carol), "");
    EXPECT_TRUE(other->isPeerUnverified(carol)) << "an empty certificate is none either";
}

// Secured media and a certificate to check are not enough: the leg and its report say
// "authenticated" only once the server accepted the peer's certificate.
TEST_F(CallHandlerCalls, ALegIsAuthenticatedOnlyOnceThePeersCertificateWasAccepted) {
    // The first text has the form of a certificate and the other two stand for none. The result is
    // the same for all three, since even a certificate that was delivered has not been accepted
    // yet.
    for (const char* certificate : {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", "NULL", ""}) {
        SCOPED_TRACE(certificate);
        const auto call = incomingCall(bob);
        const auto id = call->getTransportId(bob);
        const auto updates = events->of<CallResp>().size();
        handler->onCallAuthenticated(id, "NULL");
        EXPECT_EQ(events->of<CallResp>().size(), updates + 1) << "the application sees the encryption";
        handler->onDtlsPeerCertificate(id, certificate);
        EXPECT_FALSE(call->isAuthenticated(bob));
        EXPECT_EQ(call->getAuthenticationState(), 2);
        // The report is JSON in which this field is the text "Yes" or "No", not a boolean.
        EXPECT_EQ(nlohmann::json::parse(handler->makeCallReport(call, bob))["Authenticated"], "No");
        EXPECT_TRUE(events->of<CallAuthenticated>().empty());
        report(call, bob, CallStateCallEnded);
    }
    // The server's acceptance makes the leg authenticated, and the report says so.
    const auto call = incomingCall(bob);
    handler->onCallAuthenticated(call->getTransportId(bob), "NULL");
    // Set directly on the call in place of the server's answer. It is the only difference from the
    // loop above, so it alone turns "No" into "Yes".
    call->setPeerCertificateAccepted(bob);
    EXPECT_TRUE(call->isAuthenticated(bob));
    EXPECT_EQ(nlohmann::json::parse(handler->makeCallReport(call, bob))["Authenticated"], "Yes");
}

// What the transport reports at the end is often less precise than what the handler already knows,
// so the stored reason is replaced in certain cases only.
TEST_F(CallHandlerCalls, TheTransportsEndedReasonReplacesTheStoredOneByItsRules) {
    struct Case {
        CallEndedReason current;
        bool outgoingNeverRan;
        CallEndedReason reported;
        CallEndedReason stored;
    };
    // Missed and Cancelled stand against a vaguer report, and Unknown replaces nothing. Normal for
    // an outgoing call that never ran becomes Cancelled if no reason was stored, but does not
    // displace CalleeNotReached. An answer on another device overrides Missed, because the call
    // was taken after all.
    const std::vector<Case> cases = {
        {CallEndedReasonCallMissed, false, CallEndedReasonCalleeNotReached, CallEndedReasonCallMissed},
        {CallEndedReasonCallCancelled, false, CallEndedReasonError, CallEndedReasonCallCancelled},
        {CallEndedReasonUnknown, true, CallEndedReasonNormal, CallEndedReasonCallCancelled},
        {CallEndedReasonCalleeNotReached, true, CallEndedReasonNormal, CallEndedReasonCalleeNotReached},
        {CallEndedReasonCallMissed, false, CallEndedReasonCallAcceptedElsewhere,
         CallEndedReasonCallAcceptedElsewhere},
        {CallEndedReasonNormal, false, CallEndedReasonUnknown, CallEndedReasonNormal},
    };
    for (const auto& c : cases) {
        // Reported no further than PreDialling, the outgoing call counts as never having run; the
        // other cases use an incoming one.
        const auto call = c.outgoingNeverRan ? placeCall({bob}) : incomingCall(bob);
        if (c.outgoingNeverRan) {
            report(call, bob, CallStatePreDialling);
        }
        // Set after the state reports, since those can change the reason themselves.
        call->setCallEndedReason(bob, c.current);
        handler->updateCallEndedReason(call->getTransportId(bob), c.reported);
        EXPECT_EQ(call->getCallEndedReason(bob), c.stored) << c.current << " <- " << c.reported;
        report(call, bob, CallStateCallEnded);
    }
}

// Tones are collected per call and sent by the periodic pass: "12" and "#" leave as one "12#", in
// the order they were requested.
TEST_F(CallHandlerCalls, DtmfTonesWaitForThePeriodicPassAndStatisticsComeOnTheirInterval) {
    const auto call = placeCall({bob});
    dispatch(std::make_shared<SendDtmfTonesReq>(call, bob, "12"));
    dispatch(std::make_shared<SendDtmfTonesReq>(call, bob, "#"));
    dispatch(std::make_shared<CallStatisticsReq>(call, 2));
    EXPECT_TRUE(events->of<CallStatisticsResp>().empty()) << "a listed call is reported on its interval";
    // Lets the fake accept the tones. Once they are taken they are no longer pending, so the
    // second pass sends nothing.
    transport->dtmfTaken = true;
    // Two passes against an interval of 2 give one answer. It is marked periodic, unlike the
    // immediate answer for a call that is not listed.
    for (int pass = 0; pass < 2; ++pass) {
        handler->checkCallStatisticsTimers();
    }
    handler->sendPendingDtmfTones();
    handler->sendPendingDtmfTones();
    EXPECT_EQ(transport->callsOf("sendDtmfTones"), std::vector<std::string>{"sendDtmfTones(set, set, 12#)"});
    ASSERT_EQ(events->of<CallStatisticsResp>().size(), 1u);
    EXPECT_TRUE(events->of<CallStatisticsResp>().front()->getPeriodic());
}

// The row is written while the call is still dialling and then updated in place. The outgoing call
// reads 1/-1, then 3/-1 with video and 3/0 after its end, and the list has one entry throughout.
TEST_F(CallHandlerCalls, EveryParticipantsSipCallLeavesOneRowInTheCallHistory) {
    const auto outgoing = placeCall({bob});
    reportAll(outgoing, bob, {CallStatePreDialling, CallStateDialling});
    EXPECT_EQ(streams(outgoing), std::vector<std::string>{"1/-1"});
    // Set before the running state is reported, which is when the video is read from the
    // transport.
    transport->participantsWithVideo = true;
    reportAll(outgoing, bob, {CallStateCallConnected, CallStateCallRunning});
    EXPECT_EQ(streams(outgoing), std::vector<std::string>{"3/-1"}) << "a video call is marked as such";
    dispatch(action(CallActionHangup, outgoing));
    report(outgoing, bob, CallStateCallEnded);
    EXPECT_EQ(streams(outgoing), std::vector<std::string>{"3/0"});

    const auto missed = incomingCall(carol);
    report(missed, carol, CallStateCallEnded);
    EXPECT_EQ(streams(missed), std::vector<std::string>{"0/2"});

    // The failed invitation gets no state report at all, so its row has to be both written and
    // closed within the request.
    transport->invitesSucceed = false;
    const auto failed = placeCall({bob});
    EXPECT_EQ(streams(failed), std::vector<std::string>{"1/4"});
}

// Members without a SIP call of their own here still get a stream each, tied to the person and not
// to the number of times they join.
TEST_F(CallHandlerCalls, AConferenceMemberWhoLeftAndCameBackKeepsItsOneStreamUntilTheCallEnds) {
    person("dave", "Dave");
    const auto dave = storedPerson("dave@example.org");
    const auto call = incomingCall(bob);
    reportAll(call, bob, {CallStateCallConnected, CallStateCallRunning});
    const auto id = call->getTransportId(bob);
    handler->onConferenceStateChanged(id, {bob, carol, dave});
    // Carol is absent from this report and back in the next one. If her return opened a new
    // stream, the count below would be four.
    handler->onConferenceStateChanged(id, {bob, dave});
    handler->onConferenceStateChanged(id, {bob, carol, dave});
    EXPECT_EQ(streams(call).size(), 3u) << "bob's own call and one stream per other member";
    // Carol and dave leave for good before bob's own call ends, and the final list still has one
    // entry for each of them.
    handler->onConferenceStateChanged(id, {bob});
    report(call, bob, CallStateCallEnded);
    EXPECT_EQ(streams(call), (std::vector<std::string>{"0/5", "0/0", "0/0"}));
}

} // namespace
} // namespace vantorel::test
