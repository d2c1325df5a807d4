// Calls between real engines over SIP: enrolled at stand-ins, registered at the local
// registrar, with sound files in place of a sound card.

#include "EngineFixture.h"
#include "SipPeer.h"
#include "TempDir.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/Participant.h"
#include "db/Database.h"
#include "misc/linphoneMutex.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <linphone/core.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <tuple>

namespace vantorel::test {
namespace {

class SipCalls : public SipEngineFixture {
protected:
    std::string userId(const std::string& user) const {
        // The registrar's domain is "vrmq." followed by the account's domain.
        return user + "@" + registrar.domain().substr(std::string("vrmq.").size());
    }
    // The call of the device's first call update, once there is one.
    static std::shared_ptr<Call> firstCall(SipDevice& device) {
        std::shared_ptr<Call> call;
        eventually([&] {
            const auto updates = device.events().of<CallResp>();
            call = updates.empty() ? nullptr : updates.front()->getCall();
            return call != nullptr;
        });
        return call;
    }
    // Whether the call's only remote participant reaches the state.
    static bool reaches(const std::shared_ptr<Call>& call, CallState state) {
        return eventually([&] {
            const auto legs = call->getParticipants(true);
            return !legs.empty() && call->getParticipantCallState(legs.front()) == state;
        });
    }
    // Whether the device's SIP stack comes to hold exactly so many calls, each with its media
    // encrypted by DTLS-SRTP (once the key exchange on the media path is done).
    static bool encryptedWithDtls(const SipDevice& device, std::size_t calls) {
        return eventually([&] {
            const auto encryptions = device.callEncryptions();
            return encryptions.size() == calls &&
                   std::all_of(encryptions.begin(), encryptions.end(),
                               [](auto encryption) { return encryption == LinphoneMediaEncryptionDTLS; });
        });
    }
    // The caller calls the callee, who answers once the caller's side dials; both calls once
    // they run, else a failure is recorded and the calls found so far are given back.
    struct CallPair {
        std::shared_ptr<Call> caller;
        std::shared_ptr<Call> callee;
    };
    CallPair callAndAnswer(SipDevice& caller, SipDevice& callee, const std::string& calleeName) {
        CallPair calls;
        const auto participant = caller.engine().getParticipantFromUserId(userId(calleeName));
        if (!participant) {
            ADD_FAILURE() << calleeName << " is not in the caller's phone book";
            return calls;
        }
        caller.engine().doCall(participant, false);
        if (!eventually([&] { return !callee.events().of<IncomingCall>().empty(); })) {
            ADD_FAILURE() << "no incoming call\n" << registrar.output();
            return calls;
        }
        calls.callee = callee.events().of<IncomingCall>().front()->getCall();
        calls.caller = firstCall(caller);
        if (!calls.caller || !reaches(calls.caller, CallStateDialling)) {
            ADD_FAILURE() << "the caller's side does not dial";
            return calls;
        }
        callee.engine().doAnswer(calls.callee, false);
        EXPECT_TRUE(reaches(calls.caller, CallStateCallRunning));
        EXPECT_TRUE(reaches(calls.callee, CallStateCallRunning));
        return calls;
    }
    // Alice calls bob, who answers: both engines and their calls, and alice's leg to bob
    // (empty unless the call runs on both).
    struct RunningCall {
        SipDevice& alice;
        SipDevice& bob;
        std::shared_ptr<Call> alicesCall;
        std::shared_ptr<Call> bobsCall;
        std::shared_ptr<Participant> leg;
    };
    RunningCall aliceCallsBob() {
        // One after the other: these suites run under ThreadSanitizer, and the SIP library's
        // process-wide state is not made for cores set up side by side.
        SipDevice& alice = connectedDevice("alice");
        SipDevice& bob = connectedDevice("bob");
        const CallPair calls = callAndAnswer(alice, bob, "bob");
        RunningCall running{alice, bob, calls.caller, calls.callee, nullptr};
        if (calls.caller && calls.callee && !HasFailure()) {
            const auto legs = calls.caller->getParticipants(false);
            running.leg = legs.empty() ? nullptr : legs.front();
        }
        return running;
    }
};

TEST_F(SipCalls, ACallIsAnsweredHeldResumedAndHungUpOnBothEngines) {
    const RunningCall running = aliceCallsBob();
    ASSERT_TRUE(running.leg) << "the call does not run";
    EXPECT_TRUE(running.alicesCall->isOutgoing(running.leg));
    EXPECT_TRUE(running.alicesCall->hasBeenRunning(running.leg));
    EXPECT_TRUE(encryptedWithDtls(running.alice, 1));
    EXPECT_TRUE(encryptedWithDtls(running.bob, 1));

    running.alice.engine().doPause(running.alicesCall, nullptr);
    EXPECT_TRUE(reaches(running.alicesCall, CallStateCallPausedByMe));
    EXPECT_TRUE(reaches(running.bobsCall, CallStateCallPausedByRemote));
    running.alice.engine().doResume(running.alicesCall, nullptr);
    EXPECT_TRUE(reaches(running.alicesCall, CallStateCallRunning));
    EXPECT_TRUE(reaches(running.bobsCall, CallStateCallRunning));

    running.alice.engine().doHangup(running.alicesCall, nullptr);
    EXPECT_TRUE(reaches(running.alicesCall, CallStateCallEnded));
    EXPECT_TRUE(reaches(running.bobsCall, CallStateCallEnded));
    EXPECT_EQ(running.alicesCall->getCallEndedReason(running.leg), CallEndedReasonNormal);
    // Both record the call in their history: one ended row each, outgoing only for alice.
    for (auto [device, call, outgoing] :
         {std::tuple{&running.alice, running.alicesCall, 1}, std::tuple{&running.bob, running.bobsCall, 0}}) {
        const auto rows = device->engine().getMainDatabase()->getCallStreams(call->getId());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].getInt("outgoing"), outgoing);
        EXPECT_FALSE(rows[0].isNull("endtime"));
    }
    EXPECT_TRUE(running.alice.events().of<CallErrorResp>().empty());
    EXPECT_TRUE(running.bob.events().of<CallErrorResp>().empty());
}

// A suite of its own, so that each stays short enough for a loaded machine.
using SipCallReports = SipCalls;

TEST_F(SipCallReports, ARunningCallIsSampledAndBothEndsReportItToTheirServer) {
    const RunningCall running = aliceCallsBob();
    ASSERT_TRUE(running.leg) << "the call does not run";
    // The periodic pass samples the running call about once a second.
    std::int64_t firstSample = 0;
    ASSERT_TRUE(eventually([&] {
        return (firstSample = running.alicesCall->getParticipantStatistics(running.leg).sampleTime) != 0;
    }));
    EXPECT_TRUE(eventually([&] {
        return running.alicesCall->getParticipantStatistics(running.leg).sampleTime > firstSample;
    })) << "and samples it again";

    running.alice.engine().doHangup(running.alicesCall, nullptr);
    ASSERT_TRUE(reaches(running.alicesCall, CallStateCallEnded));
    ASSERT_TRUE(reaches(running.bobsCall, CallStateCallEnded));
    struct End {
        SipDevice* device;
        std::shared_ptr<Call> call;
        const char* direction;
    };
    for (const End& end : {End{&running.alice, running.alicesCall, "Outgoing"},
                           End{&running.bob, running.bobsCall, "Incoming"}}) {
        const auto& [device, call, direction] = end;
        SCOPED_TRACE(direction);
        ASSERT_TRUE(eventually([&end] { return !end.device->account.device->callReports().empty(); }));
        const auto reports = device->account.device->callReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].callId, call->getId());
        EXPECT_EQ(reports[0].status, "1");
        const auto report = nlohmann::json::parse(reports[0].message);
        EXPECT_EQ(report["Call id"], call->getId());
        EXPECT_EQ(report["Call direction"], direction);
        EXPECT_EQ(report["hasBeenRunning"], "Yes");
        EXPECT_EQ(report["Call ended reason"], "CallEndedReasonNormal");
        EXPECT_EQ(report["Authenticated"], "No") << "the SIP stack here gives no peer certificate to check";
        EXPECT_FALSE(report["CallServerId"].get<std::string>().empty()) << "the SIP Call-ID of the call";
        ASSERT_TRUE(report.contains("RunningMetrics"));
        EXPECT_GE(report["RunningMetrics"]["DataPoints"].size(),
                  direction == std::string("Outgoing") ? 2u : 1u);
    }
}

using SipCallsRefused = SipCalls;

TEST_F(SipCallsRefused, CallersWithoutDtlsSrtpAreRefusedBeforeTheApplicationIsOffered) {
    SipDevice& alice = connectedDevice("alice");
    TempDir folder;
    for (const auto& [offer, encryption] : {std::pair{"plain RTP", LinphoneMediaEncryptionNone},
                                            std::pair{"SDES-SRTP", LinphoneMediaEncryptionSRTP}}) {
        SCOPED_TRACE(offer);
        // A plain SIP core beside the engine's: it iterates under the SIP library's lock.
        std::unique_ptr<SipPeer> carol;
        const auto iterateUntil = [&carol](auto condition) {
            return eventually([&] {
                std::lock_guard lock(linphoneMutex);
                carol->iterate();
                return condition();
            });
        };
        std::unique_lock lock(linphoneMutex);
        carol = std::make_unique<SipPeer>(registrar, "carol", kPasswords.at("carol"), folder.path(), encryption);
        lock.unlock();
        ASSERT_TRUE(iterateUntil([&] { return carol->isRegistered(); })) << registrar.output();
        lock.lock();
        LinphoneCall* placed = linphone_call_ref(carol->call(registrar.sipId("alice")));
        lock.unlock();
        EXPECT_TRUE(iterateUntil([&] { return carol->reached(LinphoneCallStateReleased); }));
        lock.lock();
        EXPECT_EQ(linphone_call_get_reason(placed), LinphoneReasonNotAcceptable);
        EXPECT_FALSE(carol->reached(LinphoneCallStateStreamsRunning));
        linphone_call_unref(placed);
        carol.reset();
    }
    EXPECT_TRUE(alice.events().of<IncomingCall>().empty());
}

using SipConferences = SipCalls;

TEST_F(SipConferences, ThreePartiesTalkInAConferenceHostedByTheCaller) {
    SipDevice& alice = connectedDevice("alice");
    SipDevice& bob = connectedDevice("bob");
    SipDevice& carol = connectedDevice("carol");
    const auto bobForAlice = alice.engine().getParticipantFromUserId(userId("bob"));
    const auto carolForAlice = alice.engine().getParticipantFromUserId(userId("carol"));
    ASSERT_TRUE(bobForAlice && carolForAlice);

    alice.engine().doCall(std::vector<std::shared_ptr<Participant>>{bobForAlice, carolForAlice});
    for (SipDevice* callee : {&bob, &carol}) {
        ASSERT_TRUE(eventually([&] { return !callee->events().of<IncomingCall>().empty(); }))
            << registrar.output();
        callee->engine().doAnswer(callee->events().of<IncomingCall>().front()->getCall(), false);
    }
    const auto conference = firstCall(alice);
    ASSERT_TRUE(conference);
    EXPECT_TRUE(conference->isHostedByMe());
    EXPECT_TRUE(conference->isConference());
    EXPECT_TRUE(eventually([&] {
        const auto legs = conference->getParticipants(false);
        return legs.size() == 2 && std::all_of(legs.begin(), legs.end(), [&](const auto& leg) {
                   return conference->getParticipantCallState(leg) == CallStateCallRunning;
               });
    }));
    for (SipDevice* callee : {&bob, &carol}) {
        EXPECT_TRUE(reaches(callee->events().of<IncomingCall>().front()->getCall(), CallStateCallRunning));
        EXPECT_TRUE(encryptedWithDtls(*callee, 1));
    }
    EXPECT_TRUE(encryptedWithDtls(alice, 2));

    alice.engine().doHangup(conference, nullptr);
    for (SipDevice* callee : {&bob, &carol}) {
        EXPECT_TRUE(reaches(callee->events().of<IncomingCall>().front()->getCall(), CallStateCallEnded));
    }
    EXPECT_TRUE(alice.events().of<CallErrorResp>().empty());
}

} // namespace
} // namespace vantorel::test
