// A call's participant legs: fresh transport ids, a revived leg after its end, dialling at
// once only while the call is under way, and the road through the engine off the core thread;
// the active and secondary participants, the conference and left lists, the decisions on
// adding and merging, the times, the summary line and the actions through the engine.

#include "communication-sdk/Call.h"

#include "LogLines.h"
#include "MockEngine.h"
#include "MockFactory.h"
#include "communication-sdk/Participant.h"
#include "db/DatabaseResultRow.h"
#include "misc/log.h"

#include <gmock/gmock.h>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Return;
using Participants = Call::Participants;

// A person whose user id and SIP id follow the name.
std::shared_ptr<Participant> person(const std::string& name, bool me = false) {
    // Participants are built from a database row, so the columns are filled by hand. Two calls
    // with one name give two objects for the same person, which the tests use to check that a Call
    // compares people by identity and not by pointer.
    DatabaseResultRow row;
    row.addText("id", name + "@example.org");
    row.addText("sipid", "sip:" + name + "@example.org");
    row.add("isMe", DatabaseResultValue(std::int64_t{me ? 1 : 0}));
    for (const char* column : {"registered_vantorel", "fromPhonebook", "deleted", "type"}) {
        row.add(column, DatabaseResultValue(std::int64_t{0}));
    }
    return std::make_shared<Participant>(row, nullptr, std::weak_ptr<MessengerImpl>());
}

std::vector<std::string> names(const Participants& participants) {
    std::vector<std::string> found;
    for (const auto& participant : participants) {
        found.push_back(participant->getId().substr(0, participant->getId().find('@')));
    }
    return found;
}

// Each test starts with an empty call, three people and a clock that moves only when the test
// advances it.
class CallTest : public LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        // The thread's name marks it as the core thread, on which a Call changes its legs itself.
        // Tests that name another thread "App" see adding handed to the engine instead.
        setThreadName("CoreTest");
        // The lambda reads the fixture's member each time, so adding to clock moves time for the
        // call at once, without sleeping.
        call->setClock([this] { return clock; });
    }

    // A call with the people in the given states, all placed by the user.
    std::shared_ptr<Call> callWith(const std::vector<std::pair<std::shared_ptr<Participant>, CallState>>& legs) {
        auto made = std::make_shared<Call>(engine);
        made->setClock([this] { return clock; });
        // Everyone is added before any state is set. Adding a person while a leg is already
        // running would dial through the engine, which the strict mock rejects without an
        // expectation.
        for (const auto& [participant, state] : legs) {
            made->addParticipant(participant, false);
        }
        for (const auto& [participant, state] : legs) {
            made->setParticipantCallState(participant, state);
        }
        return made;
    }

    // Call times are in whole seconds, unlike the milliseconds of the stored history, hence
    // 1'700'000'000 in the expectations.
    std::chrono::system_clock::time_point clock{std::chrono::seconds(1'700'000'000)};
    // A strict mock fails on a call without an expectation. Tests that set none thereby also prove
    // that nothing was dialled. It is declared before call, whose initialiser uses it.
    std::shared_ptr<testing::StrictMock<MockEngine>> engine = makeMock<testing::StrictMock<MockEngine>>();
    std::shared_ptr<Call> call = std::make_shared<Call>(engine);
    std::shared_ptr<Participant> bob = person("bob");
    std::shared_ptr<Participant> carol = person("carol");
    std::shared_ptr<Participant> dave = person("dave");
};

TEST_F(CallTest, EveryCallAndEveryLegGetsItsOwnId) {
    // The id has the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(call->getId().size(), 36u);
    EXPECT_NE(call->getId(), Call(engine).getId());
    // Asking for someone without a leg gives an empty id and does not create the leg.
    EXPECT_EQ(call->getTransportId(bob), "");

    call->addParticipant(bob, false);
    call->addParticipant(carol, true);
    const std::string bobId = call->getTransportId(bob);
    EXPECT_EQ(bobId.size(), 36u);
    EXPECT_NE(bobId, call->getTransportId(carol));
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateNone);
    // The same person, another object: the same leg, only its video flag changes.
    call->addParticipant(person("bob"), true);
    EXPECT_EQ(call->getTransportId(bob), bobId);
    EXPECT_TRUE(call->hasVideo(bob));
}

TEST_F(CallTest, ConstructorsAddWithoutDialling) {
    const auto one = std::make_shared<Call>(bob, engine);
    EXPECT_THAT(names(one->getParticipants(false)), ElementsAre("bob"));
    const auto two = std::make_shared<Call>(Participants{carol, bob}, engine);
    // Given as carol, bob but returned as bob, carol: the order of legs does not follow the order
    // of adding. Rules below that speak of the first leg depend on this order.
    EXPECT_THAT(names(two->getParticipants(false)), ElementsAre("bob", "carol"));
    EXPECT_NE(two->getTransportId(bob), two->getTransportId(carol));
    EXPECT_EQ(two->getParticipantCallState(carol), CallStateNone);
    EXPECT_FALSE(two->hasVideo(bob));
}

TEST_F(CallTest, OnlyAnEndedLegIsRevivedWithANewIdAndDialledWhileTheCallIsUnderWay) {
    call->addParticipant(bob, false);
    call->addParticipant(carol, false);
    // A running leg puts the call under way, which is the condition for dialling a leg as soon as
    // it is added.
    call->setParticipantCallState(carol, CallStateCallRunning);
    const std::string failedId = call->getTransportId(bob);
    // A failed leg is not ended: adding Bob again keeps his transport id and dials nobody, as no
    // expectation exists yet.
    call->setParticipantCallState(bob, CallStateCallFailed);
    call->addParticipant(bob, false);
    EXPECT_EQ(call->getTransportId(bob), failedId);

    call->setParticipantCallState(bob, CallStateCallEnded);
    // These three values differ from those of a fresh leg, to show what a revival resets: the end
    // reason returns to unknown and the leg becomes outgoing again, while the token survives.
    call->setCallEndedReason(bob, CallEndedReasonBusy);
    call->setOutgoing(bob, false);
    call->setAuthenticationToken(bob, "token");
    // The person is dialled with the video flag of the new request, not the one the leg had
    // before.
    EXPECT_CALL(*engine, doCall(call, bob, true));
    call->addParticipant(bob, true);
    EXPECT_NE(call->getTransportId(bob), failedId);
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateNone);
    EXPECT_EQ(call->getCallEndedReason(bob), CallEndedReasonUnknown);
    EXPECT_TRUE(call->isOutgoing(bob));
    EXPECT_EQ(call->getAuthenticationToken(bob), "token");
}

TEST_F(CallTest, AddingSeveralWhileRunningDialsTheWholeListOnce) {
    call->addParticipant(bob, false);
    call->addParticipant(carol, false);
    call->setParticipantCallState(bob, CallStateCallRunning);
    call->setParticipantCallState(carol, CallStateCallRunning);
    const Participants three{bob, carol, dave};
    // Bob and Carol already run and only Dave is new, yet the engine gets the complete list in one
    // call. The default of exactly once also covers the second, identical request, which must not
    // dial.
    EXPECT_CALL(*engine, doCall(call, three, false));
    call->addParticipants(three, false);
    // Nobody new: nobody dialled.
    call->addParticipants(three, false);
}

TEST_F(CallTest, OffTheCoreThreadTheEngineAddsAndWithoutOneTheCallIsOld) {
    // The engine is expected to receive both requests with unchanged arguments, since a Call does
    // not touch its legs from another thread.
    EXPECT_CALL(*engine, addParticipant(call, bob, true));
    EXPECT_CALL(*engine, addParticipants(call, Participants{bob, carol}, false));
    std::thread([&] {
        setThreadName("App");
        call->addParticipant(bob, true);
        call->addParticipants({bob, carol}, false);
        // An empty weak pointer stands for a call that has outlived its engine. There is then
        // nobody to pass the request to, so adding throws.
        auto orphan = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
        EXPECT_THROW(orphan->addParticipant(bob, false), std::runtime_error);
        EXPECT_THROW(orphan->addParticipants({bob}, false), std::runtime_error);
    }).join();
    // Still no leg: the mock only records the requests, and the calling thread changed nothing
    // itself.
    EXPECT_EQ(call->getTransportId(bob), "");
    // Two warnings, because both functions log the same text: adding a single person also reports
    // itself as addParticipants.
    EXPECT_EQ(log.count("addParticipants called on Call with invalid MessengerImplPtr - probably an old object"),
              2u);
}

TEST_F(CallTest, ActionsGoThroughTheEngineAndWithoutOneThrowAfterTheirWarning) {
    // The number has no significance here; the test only checks that the reason arrives at the
    // engine unchanged.
    const auto reason = static_cast<_CallRejectReason>(1);
    EXPECT_CALL(*engine, doAnswer(call, true));
    EXPECT_CALL(*engine, doReject(call, reason));
    EXPECT_CALL(*engine, doCall(call, bob, false));
    // The matcher needs an empty pointer of the right type, because a null person is passed on to
    // the engine as it is.
    EXPECT_CALL(*engine, doHangup(call, std::shared_ptr<Participant>()));
    EXPECT_CALL(*engine, doPause(call, bob));
    EXPECT_CALL(*engine, doResume(call, bob));
    EXPECT_CALL(*engine, doMerge(call));
    call->doAnswer(true);
    call->doReject(reason);
    call->doCall(bob, false);
    call->doHangup(nullptr);
    call->doPause(bob);
    call->doResume(bob);
    call->doMerge();

    auto orphan = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
    // The names double as the beginning of the expected warnings, so each must match the method
    // its lambda calls.
    const std::vector<std::pair<std::string, std::function<void()>>> actions{
        {"doAnswer", [&] { orphan->doAnswer(false); }},   {"doReject", [&] { orphan->doReject(reason); }},
        {"doCall", [&] { orphan->doCall(bob, false); }},  {"doHangup", [&] { orphan->doHangup(bob); }},
        {"doPause", [&] { orphan->doPause(bob); }},       {"doResume", [&] { orphan->doResume(bob); }},
        {"doMerge", [&] { orphan->doMerge(); }},
    };
    for (const auto& [name, action] : actions) {
        try {
            action();
            // Reached only if no exception came; without it, an action that silently did nothing
            // would be judged by its warning alone.
            ADD_FAILURE() << name << " did not throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Old Call object used");
        }
        EXPECT_TRUE(log.has(name + " called on Call with invalid MessengerImplPtr - probably an old object")) << name;
    }
}

TEST_F(CallTest, AbsentParticipantsGiveTheDefaultsAndSettersLeaveThemAbsent) {
    call->addParticipant(bob, false);
    // The two reasons differ on purpose: an error means there is no leg, unknown means a leg
    // without an end reason yet. The direction separates them as well, as a new leg is outgoing
    // and an absent one is not.
    EXPECT_EQ(call->getCallEndedReason(carol), CallEndedReasonError);
    EXPECT_EQ(call->getCallEndedReason(bob), CallEndedReasonUnknown);
    EXPECT_EQ(call->getAudioCodec(carol), CallAudioCodecUnknown);
    EXPECT_EQ(call->getAudioCodec(bob), CallAudioCodecUnknown);
    EXPECT_FALSE(call->isOutgoing(carol));
    EXPECT_TRUE(call->isOutgoing(bob));
    // Setters for someone without a leg are ignored instead of creating one. The getters below
    // still give their defaults, and Bob remains the only participant.
    call->setCallServerId(carol, "server");
    call->setParticipantCallState(carol, CallStateCallRunning);
    call->setAuthenticationToken(carol, "token");
    EXPECT_EQ(call->getCallServerId(carol), "");
    EXPECT_EQ(call->getParticipantCallState(carol), CallStateNone);
    EXPECT_FALSE(call->isAuthenticated(carol));
    EXPECT_THAT(names(call->getParticipants(true)), ElementsAre("bob"));
    // The same setters do take effect for a person who has a leg.
    call->setCallServerId(bob, "server");
    call->setAudioCodec(bob, CallAudioCodecOpus);
    EXPECT_EQ(call->getCallServerId(bob), "server");
    EXPECT_EQ(call->getAudioCodec(bob), CallAudioCodecOpus);
}

TEST_F(CallTest, StatisticsOfAnAbsentParticipantAreAFreshZeroRecord) {
    call->addParticipant(bob, false);
    // Bob gets a value other than zero, so that reading his record can be told apart from reading
    // a default one.
    CallStatisticsRecord measured;
    measured.roundTripDelay = 42;
    call->setParticipantStatistics(bob, measured);
    EXPECT_EQ(call->getParticipantStatistics(bob).roundTripDelay, 42);

    // Writing for someone without a leg changes nothing that anyone else reads.
    CallStatisticsRecord stray;
    stray.jitterBufferSizeMs = 7;
    call->setParticipantStatistics(carol, stray);
    // If absent people shared one default record that could be written to, the 7 would show up
    // here, for Bob or in the new call below.
    EXPECT_EQ(call->getParticipantStatistics(carol).jitterBufferSizeMs, 0);
    EXPECT_EQ(call->getParticipantStatistics(bob).jitterBufferSizeMs, 0);
    EXPECT_EQ(std::make_shared<Call>(engine)->getParticipantStatistics(dave).jitterBufferSizeMs, 0);

    // A conference participant without a leg reads the first leg's.
    call->setConferenceParticipants({carol});
    // Carol has no leg of her own but is in the conference, so she reads the 42 measured on Bob's
    // leg, the first one.
    EXPECT_EQ(call->getParticipantStatistics(carol).roundTripDelay, 42);
}

TEST_F(CallTest, ConferenceAndLeftListsDecideTheStateOfThoseWithoutALeg) {
    // No legs exist in this test, so every state comes from the two lists: listed people count as
    // running, and Dave, who is in neither, as none.
    call->setConferenceParticipants({bob, carol});
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateCallRunning);
    EXPECT_EQ(call->getParticipantCallState(dave), CallStateNone);
    EXPECT_TRUE(call->isParticipantInConference(bob));

    // Replacing the list moves whoever is missing from the new one to those who left. Bob reads as
    // ended from then on and is no longer among the participants.
    call->setConferenceParticipants({carol});
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateCallEnded);
    EXPECT_FALSE(call->isParticipantInConference(bob));
    EXPECT_THAT(names(call->getParticipants(true)), ElementsAre("carol"));

    // Coming back outweighs having left, so Bob counts as running again instead of staying ended.
    call->setConferenceParticipants({carol, bob});
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateCallRunning);
    // An empty list means that everybody has left.
    call->setConferenceParticipants({});
    EXPECT_EQ(call->getParticipantCallState(carol), CallStateCallEnded);
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateCallEnded);
}

TEST_F(CallTest, LeftListHoldsNoOwnUserAndEachPersonOnce) {
    const auto me = person("me", true);
    call->setConferenceParticipants({me, carol, bob});
    call->setConferenceParticipants({});
    // The own user was dropped from the list like the others but is not remembered as having left,
    // hence none instead of ended.
    EXPECT_EQ(call->getParticipantCallState(me), CallStateNone);
    // Bob returns and leaves a second time, while Carol, who left in the first round, must still
    // be remembered at the end.
    call->setConferenceParticipants({bob});
    call->setConferenceParticipants({});
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateCallEnded);
    EXPECT_EQ(call->getParticipantCallState(carol), CallStateCallEnded);
}

TEST_F(CallTest, InConferenceFlagCountsUntilTheLegEnds) {
    call->addParticipant(bob, false);
    call->setInConference(bob, true);
    EXPECT_TRUE(call->isParticipantInConference(bob));
    // Failed does not take a person out of the conference, ended does, although isEnded treats
    // both states as final.
    call->setParticipantCallState(bob, CallStateCallFailed);
    EXPECT_TRUE(call->isParticipantInConference(bob));
    call->setParticipantCallState(bob, CallStateCallEnded);
    EXPECT_FALSE(call->isParticipantInConference(bob));
}

TEST_F(CallTest, EndedIsWhenEveryLegEndedOrFailed) {
    // A call without legs is not ended, so a new call cannot be mistaken for a finished one.
    EXPECT_FALSE(call->isEnded());
    EXPECT_FALSE(call->hasActiveParticipant());
    auto made = callWith({{bob, CallStateCallEnded}, {carol, CallStateCallFailed}});
    EXPECT_TRUE(made->isEnded());
    // Legs that ended or failed still count here, so true does not mean that somebody is still
    // connected.
    EXPECT_TRUE(made->hasActiveParticipant());
    // The conference list plays no part.
    made->setConferenceParticipants({dave});
    EXPECT_TRUE(made->isEnded());
    // A leg added to a call whose legs all ended is dialled, and the call goes on.
    EXPECT_CALL(*engine, doCall(made, dave, false));
    made->addParticipant(dave, false);
    EXPECT_FALSE(made->isEnded());
    // A leg that has just been created has no state yet, which does not count as ended.
    EXPECT_FALSE(std::make_shared<Call>(Participants{bob}, engine)->isEnded());
}

TEST_F(CallTest, PrimaryIsTheLastOneBeingSetUpElseTheFirstRunning) {
    // Both expected lists are in the order of the legs, and a person named in neither belongs to
    // group 2.
    struct Case {
        std::string what;
        std::vector<std::pair<std::shared_ptr<Participant>, CallState>> legs;
        std::vector<std::string> active;
        std::vector<std::string> secondary;
    };
    // In the fourth case Carol is running, yet Dave, who is still being set up, becomes the active
    // one and both others are secondary. Without anyone being set up, the first running leg is
    // chosen, as in the second case.
    const std::vector<Case> cases{
        {"one leg is always active", {{bob, CallStateIncoming}}, {"bob"}, {}},
        {"first running", {{bob, CallStateCallRunning}, {carol, CallStateCallRunning}}, {"bob"}, {"carol"}},
        {"held and dialling", {{bob, CallStateCallPausedByMe}, {carol, CallStateDialling}}, {"carol"}, {"bob"}},
        {"last being set up",
         {{bob, CallStateCallConnected}, {carol, CallStateCallRunning}, {dave, CallStatePreDialling}},
         {"dave"},
         {"bob", "carol"}},
        {"incoming and paused are never chosen",
         {{bob, CallStateIncoming}, {carol, CallStateCallPausedByRemote}},
         {},
         {"bob", "carol"}},
        {"ended legs are not listed", {{bob, CallStateCallEnded}, {carol, CallStateCallPausedByMe}}, {"carol"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = callWith(c.legs);
        // Compared with == instead of ElementsAre, since the expected names are data and some
        // lists are empty.
        EXPECT_EQ(names(made->getActiveParticipants()), c.active);
        EXPECT_EQ(names(made->getSecondaryParticipants()), c.secondary);
        for (const auto& [participant, state] : c.legs) {
            const std::string name = names({participant}).front();
            // The group is derived from the expected lists: 0 for active, 1 for secondary, 2 for
            // neither. In the last case that makes Bob 2, as his leg has ended, and Carol 0.
            const int expected = std::count(c.active.begin(), c.active.end(), name)      ? 0
                                 : std::count(c.secondary.begin(), c.secondary.end(), name) ? 1
                                                                                          : 2;
            EXPECT_EQ(made->getParticipantGroup(participant), expected) << name;
        }
    }
}

TEST_F(CallTest, InConferenceModeTheConferenceIsActive) {
    auto made = callWith({{bob, CallStateCallRunning}, {carol, CallStateCallRunning}, {dave, CallStateCallPausedByMe}});
    // Outside conference mode only Bob, the first running leg, would be active. In conference mode
    // the in-conference flags decide, so Bob and Carol are active together and Dave, who is held
    // and not flagged, is secondary.
    made->setConference(true);
    made->setInConference(bob, true);
    made->setInConference(carol, true);
    EXPECT_THAT(names(made->getActiveParticipants()), ElementsAre("bob", "carol"));
    EXPECT_THAT(names(made->getSecondaryParticipants()), ElementsAre("dave"));
    // The leg's state is still running, but in conference mode this answers false. Callers that
    // need the plain state have to ask for the leg's call state instead.
    EXPECT_FALSE(made->isParticipantRunning(bob));
    made->setConference(false);
    EXPECT_TRUE(made->isParticipantRunning(bob));
}

TEST_F(CallTest, AddingParticipantsIsAllowedAsTheStatesSay) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::shared_ptr<Participant>, CallState>> legs;
        // Legs are outgoing when created, so an incoming one needs this extra step, which applies
        // to Bob alone.
        bool incomingBob;
        bool allowed;
    };
    // With one leg, running or not yet dialled is fine, but dialling or incoming is not. With two,
    // one active and one secondary person refuse it, while two secondary ones, and so nobody
    // active, allow it.
    const std::vector<Case> cases{
        {"nobody", {}, false, true},
        {"one running", {{bob, CallStateCallRunning}}, false, true},
        {"one being set up", {{bob, CallStateNone}}, false, true},
        {"one dialling", {{bob, CallStateDialling}}, false, false},
        {"one incoming running", {{bob, CallStateCallRunning}}, true, false},
        {"two being set up", {{bob, CallStateNone}, {carol, CallStateDialling}}, false, true},
        // Bob dials while Carol, the last one set up, is active: Bob counts as secondary.
        {"two dialling out", {{bob, CallStateDialling}, {carol, CallStatePreDialling}}, false, false},
        {"running and held", {{bob, CallStateCallRunning}, {carol, CallStateCallPausedByMe}}, false, false},
        {"all secondary", {{bob, CallStateIncoming}, {carol, CallStateCallPausedByMe}}, false, true},
        {"two, one incoming", {{bob, CallStateNone}, {carol, CallStateNone}}, true, false},
        {"only ended legs", {{bob, CallStateCallEnded}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = callWith(c.legs);
        if (c.incomingBob) {
            // Changed after the states are set, so the pairs of cases differ in direction only:
            // one running outgoing leg allows adding, the same leg incoming refuses it.
            made->setOutgoing(bob, false);
        }
        EXPECT_EQ(made->canAddParticipants(), c.allowed);
    }
}

TEST_F(CallTest, MergeNeedsAnOutgoingFirstLegAHeldOneAndAtMostOneRunning) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::shared_ptr<Participant>, CallState>> legs;
        bool allowed;
    };
    // A held leg is what makes merging possible: running and held passes, as does both held, while
    // running and dialling has none. A single leg has nothing to merge with.
    const std::vector<Case> cases{
        {"running and held", {{bob, CallStateCallRunning}, {carol, CallStateCallPausedByMe}}, true},
        {"both held", {{bob, CallStateCallPausedByMe}, {carol, CallStateCallPausedByMe}}, true},
        {"running and dialling", {{bob, CallStateCallRunning}, {carol, CallStateDialling}}, false},
        {"one leg", {{bob, CallStateCallRunning}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(callWith(c.legs)->isMergeAllowed(), c.allowed);
    }
    // The same legs as the first case, which is allowed; only the direction of the first leg
    // differs, so the refusal comes from that.
    const auto incomingFirst = callWith({{bob, CallStateCallRunning}, {carol, CallStateCallPausedByMe}});
    incomingFirst->setOutgoing(bob, false);
    EXPECT_FALSE(incomingFirst->isMergeAllowed());
}

TEST_F(CallTest, PausedByMeLooksAtTheFirstLegOrTheConferenceHost) {
    EXPECT_FALSE(call->isPausedByMe());
    EXPECT_FALSE(callWith({{bob, CallStateCallRunning}})->isPausedByMe());
    EXPECT_TRUE(callWith({{bob, CallStateCallPausedByMe}})->isPausedByMe());
    // Both legs are held throughout, so the changing answers below come from the conference
    // settings alone.
    const auto group = callWith({{bob, CallStateCallPausedByMe}, {carol, CallStateCallPausedByMe}});
    // A group call outside a conference has no host.
    EXPECT_FALSE(group->isPausedByMe());
    // The host is now the first leg that goes on, Bob, and he is held by the user, so the call
    // counts as paused.
    group->setConference(true);
    EXPECT_TRUE(group->isPausedByMe());
    group->setHostedByMe(true);
    // With the own user as host the held legs no longer decide. No call for the own participant is
    // expected, so this answer must be found without asking the engine.
    EXPECT_FALSE(group->isPausedByMe());
}

TEST_F(CallTest, ConferenceHostIsTheOwnUserOrTheFirstLegThatGoesOn) {
    const auto me = person("me", true);
    // Bob's leg is first but has ended, so the search for a host has to pass over him and reach
    // Carol.
    auto made = callWith({{bob, CallStateCallEnded}, {carol, CallStateCallRunning}});
    // Outside conference mode there is no host, so callers must be ready for null.
    EXPECT_EQ(made->getConferenceHost(), nullptr);
    made->setConference(true);
    EXPECT_EQ(made->getConferenceHost(), carol);
    made->setHostedByMe(true);
    EXPECT_CALL(*engine, getOwnParticipant()).WillOnce(Return(me));
    EXPECT_EQ(made->getConferenceHost(), me);

    auto orphan = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
    // This call is not in conference mode, yet it throws instead of returning null: being hosted
    // by the user is enough to make it ask the engine for the own participant.
    orphan->setHostedByMe(true);
    EXPECT_THROW(orphan->getConferenceHost(), std::runtime_error);
    EXPECT_TRUE(log.has("getConferenceHost called on Call with invalid MessengerImplPtr - probably an old object"));
}

TEST_F(CallTest, UpdateReplacesTheStoredObjectsOfTheSamePerson) {
    call->addParticipant(bob, false);
    call->setConferenceParticipants({carol, bob});
    // Has the same user id as bob but is another object. The comparison below is between pointers,
    // so it shows which object the call holds.
    const auto newerBob = person("bob");
    call->updateParticipant(newerBob);
    EXPECT_EQ(call->getParticipants(false).front(), newerBob);
    // Carol has no leg: nothing changes for her.
    const auto newerCarol = person("carol");
    call->updateParticipant(newerCarol);
    // People without a leg are in this list too, so its last element is Carol, still the older
    // object.
    EXPECT_EQ(call->getParticipants(false).back(), carol);
}

TEST_F(CallTest, TakingLegsKeepsOwnRecordsAndEmptiesTheOther) {
    call->addParticipant(bob, false);
    const std::string ownBobId = call->getTransportId(bob);
    // Bob now has a leg in both calls, each with its own transport id, which makes visible whose
    // record survives.
    auto other = std::make_shared<Call>(Participants{bob, carol}, engine);
    const std::string carolId = other->getTransportId(carol);
    other->setConference(true);
    // The result names everyone the other call had, Bob included, although his leg there is
    // discarded in favour of the one already held here.
    EXPECT_THAT(names(call->takeParticipantsFrom(other)), ElementsAre("bob", "carol"));
    EXPECT_EQ(call->getTransportId(bob), ownBobId);
    EXPECT_EQ(call->getTransportId(carol), carolId);
    EXPECT_THAT(other->getParticipants(true), IsEmpty());
    // Only people move: the conference setting stays with the emptied call and is not carried over
    // to the receiving one.
    EXPECT_TRUE(other->isConference());
    EXPECT_FALSE(call->isConference());
}

TEST_F(CallTest, StartAndEndTimesAreTheFirstOnesAndEndIsNowOnlyOnceStarted) {
    using std::chrono::seconds;
    call->addParticipant(bob, false);
    call->addParticipant(carol, false);
    // A null participant asks about the call as a whole. Before any leg has run, start, end and
    // duration are all 0.
    EXPECT_EQ(call->getCallStartTime(nullptr), 0);
    EXPECT_EQ(call->getCallEndTime(nullptr), 0);
    EXPECT_EQ(call->getCallDuration(nullptr), 0);
    EXPECT_EQ(call->getCallEndTime(bob), 0);

    call->setParticipantCallState(bob, CallStateCallRunning);
    clock += seconds(10);
    call->setParticipantCallState(carol, CallStateCallRunning);
    // Pausing and resuming must not restart the count: Bob's start remains the first time he was
    // running.
    call->setParticipantCallState(bob, CallStateCallPausedByMe);
    clock += seconds(5);
    call->setParticipantCallState(bob, CallStateCallRunning);
    EXPECT_EQ(call->getCallStartTime(bob), 1'700'000'000);
    EXPECT_EQ(call->getCallStartTime(nullptr), 1'700'000'000);
    // Carol started ten seconds later, but the call takes the earliest start, so its duration is
    // 10 + 5 = 15.
    EXPECT_EQ(call->getCallStartTime(carol), 1'700'000'010);
    EXPECT_EQ(call->getCallDuration(nullptr), 15);

    call->setParticipantCallState(bob, CallStateCallEnded);
    clock += seconds(20);
    // Reporting the end again 20 seconds later leaves the first end time in place, 15 seconds
    // after the start, and the duration with it.
    call->setParticipantCallState(bob, CallStateCallEnded);
    EXPECT_EQ(call->getCallEndTime(bob), 1'700'000'015);
    EXPECT_EQ(call->getCallDuration(bob), 15);
    // Carol still runs: the call's end is now, and the duration grows with the clock.
    EXPECT_EQ(call->getCallEndTime(nullptr), 1'700'000'035);
    clock += seconds(5);
    // The clock stands 40 seconds after Bob started: 10 + 5 + 20 + 5. His own leg keeps its 15.
    EXPECT_EQ(call->getCallDuration(nullptr), 40);
    call->setParticipantCallState(carol, CallStateCallEnded);
    clock += seconds(100);
    // With the last leg ended the call's end is fixed at Carol's, so the 100 seconds that follow
    // no longer count.
    EXPECT_EQ(call->getCallEndTime(nullptr), 1'700'000'040);
    EXPECT_EQ(call->getCallDuration(nullptr), 40);

    // Failing sets no end time; a leg that never ran has no start and so no end.
    auto failed = callWith({{dave, CallStateCallFailed}});
    EXPECT_EQ(failed->getCallEndTime(dave), 0);
    EXPECT_EQ(failed->getCallEndTime(nullptr), 0);
}

TEST_F(CallTest, SetUpTimesMeasureOnlyTheRunningPhase) {
    using std::chrono::milliseconds;
    call->addParticipant(bob, false);
    // The leg is outgoing from its creation, but the measurement starts only when setOutgoing is
    // called.
    EXPECT_EQ(call->getSecondsSinceOutgoingInitiated(bob), 0);
    call->setOutgoing(bob, true);
    clock += milliseconds(1500);
    EXPECT_DOUBLE_EQ(call->getSecondsSinceOutgoingInitiated(bob), 1.5);
    // Ringing closes the first phase and opens the next: the 1.5 seconds are kept as the time to
    // ringing, the running measurement falls back to 0 and the one for ringing begins.
    call->setRinging(bob);
    EXPECT_DOUBLE_EQ(call->getTimeToRinging(bob), 1.5);
    EXPECT_EQ(call->getSecondsSinceOutgoingInitiated(bob), 0);
    clock += milliseconds(2250);
    EXPECT_DOUBLE_EQ(call->getSecondsSinceOutgoingRinging(bob), 2.25);
    // A second ringing report keeps the time measured.
    call->setRinging(bob);
    // Measuring again would give 1.5 + 2.25 = 3.75 here.
    EXPECT_DOUBLE_EQ(call->getTimeToRinging(bob), 1.5);
    call->setConnected(bob);
    EXPECT_EQ(call->getSecondsSinceOutgoingRinging(bob), 0);
    EXPECT_TRUE(log.has("Clear outgoing_initiated for call as it is now ringing"));
    EXPECT_TRUE(log.has("Clear outgoing_ringing for call as it is now connected"));

    // The measurement begins when the leg is running, so a token that arrives earlier yields no
    // time.
    call->setAuthenticationToken(bob, "early");
    EXPECT_EQ(call->getTimeToAuthenticated(bob), 0);
    call->setParticipantCallState(bob, CallStateCallRunning);
    clock += milliseconds(3333);
    call->setAuthenticationToken(bob, "late");
    EXPECT_EQ(call->getTimeToAuthenticated(bob), 0) << "encrypted, but the peer is not checked yet";
    // Authenticated when the server accepts the peer's certificate.
    clock += milliseconds(1000);
    call->setPeerCertificateAccepted(bob);
    // Counted from running to the moment both conditions are met: 3.333 seconds until the late
    // token plus 1 second until the peer is accepted.
    EXPECT_DOUBLE_EQ(call->getTimeToAuthenticated(bob), 4.333);
}

// A leg is authenticated once it has its token and the server accepted its peer's certificate,
// in either order; neither alone will do.
TEST_F(CallTest, AuthenticationStateCountsTheLegsWithATokenAndAnAcceptedPeerAndConferencePeopleFollowIt) {
    // The state is 2 when no leg is authenticated, 1 when some are and 0 when all are. A call
    // without legs gives 2, so it does not pass as fully authenticated.
    EXPECT_EQ(call->getAuthenticationState(), 2);
    call->addParticipant(bob, false);
    call->addParticipant(carol, false);
    // Dave has no leg and is not counted in the state. His own answer follows the legs: false
    // while only Bob is authenticated, true once Carol is too.
    call->setConferenceParticipants({dave});
    call->setAuthenticationToken(bob, "t1");
    EXPECT_FALSE(call->isAuthenticated(bob)) << "a token without a checked peer";
    EXPECT_EQ(call->getAuthenticationState(), 2);
    call->setPeerCertificateAccepted(bob);
    EXPECT_EQ(call->getAuthenticationState(), 1);
    EXPECT_TRUE(call->isAuthenticated(bob));
    EXPECT_FALSE(call->isAuthenticated(dave));
    // Carol gets the two conditions in the opposite order to Bob, first the accepted peer and then
    // the token.
    call->setPeerCertificateAccepted(carol);
    EXPECT_FALSE(call->isAuthenticated(carol)) << "a checked peer without a token";
    call->setAuthenticationToken(carol, "t2");
    EXPECT_EQ(call->getAuthenticationState(), 0);
    EXPECT_TRUE(call->isAuthenticated(dave));
}

// States appear as callStateToString names them, the short form used in every log line.
TEST_F(CallTest, SummaryLineNamesGroupsStatesConferenceAndAuthentication) {
    // Called for the line it writes to the log; the returned value is not needed here.
    call->getDescription();
    EXPECT_TRUE(log.has("CallUpdate: " + call->getId() + ", 0: [], !CFM,!HBM,!A"));

    auto made = callWith({{bob, CallStateCallRunning}, {carol, CallStateCallPausedByMe}});
    for (const auto& participant : {bob, carol}) {
        made->setAuthenticationToken(participant, "t");
        made->setPeerCertificateAccepted(participant);
    }
    made->getDescription();
    // After the number of people, each has a group, P for active, S for secondary or N for
    // neither, then the state and two flags, where "!" means not: C for being in the conference, A
    // for being authenticated. The end shows conference mode, hosting by the user and the overall
    // authentication.
    EXPECT_TRUE(log.has("CallUpdate: " + made->getId() +
                        ", 2: [P:Running!C+A, S:PausedByMe!C+A], !CFM,!HBM,A"));

    auto conference = callWith({{bob, CallStateCallRunning}, {carol, CallStateCallEnded}});
    conference->setConference(true);
    conference->setHostedByMe(true);
    conference->setInConference(bob, true);
    conference->setAuthenticationToken(bob, "t1");
    conference->setPeerCertificateAccepted(bob);
    conference->setConferenceParticipants({dave});
    conference->getDescription();
    // Dave counts among the three although he has no leg: being in the conference makes him
    // running and active. He is not authenticated because Carol's leg is not, and with one leg of
    // two authenticated the overall state reads PA.
    EXPECT_TRUE(log.has("CallUpdate: " + conference->getId() +
                        ", 3: [P:Running+C+A, N:Ended!C!A, P:Running+C!A], "
                        "CFM,HBM,PA"));
}

TEST_F(CallTest, ReadersOnOtherThreadsSeeConsistentLegsWhileTheCoreThreadChangesThem) {
    std::atomic<bool> done{false};
    // The values read are discarded. The test is about reads and changes running side by side to
    // the end, which tells most when run under a thread sanitizer.
    std::thread reader([&] {
        setThreadName("App");
        while (!done) {
            call->getDescription();
            (void)call->getCallDuration(nullptr);
            (void)call->canAddParticipants();
            (void)call->getParticipantStatistics(bob);
            (void)call->isPausedByMe();
        }
    });
    // Every round goes through a leg's whole life, so the reader can meet the call empty, running,
    // in or out of conference mode, and ended.
    for (int round = 0; round < 200; ++round) {
        call->addParticipant(bob, false);
        call->setParticipantCallState(bob, CallStateCallRunning);
        call->setAuthenticationToken(bob, "t");
        call->setConferenceParticipants({carol});
        call->setConference(round % 2 == 0);
        CallStatisticsRecord statistics;
        statistics.currentQuality = static_cast<float>(round);
        call->setParticipantStatistics(bob, statistics);
        call->setParticipantCallState(bob, CallStateCallEnded);
        // Removes the ended leg, so that the next round adds Bob as a new one instead of reviving
        // the old.
        call->clearParticipants();
    }
    // Must be set before joining, as the reader loops until it sees the flag. It is atomic because
    // both threads use it without a lock.
    done = true;
    reader.join();
}

} // namespace
} // namespace vantorel::test
