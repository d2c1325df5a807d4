// Two enrolled users driven only through the public facade, as the desktop program drives its
// messenger: what they do travels over SIP between real engines.

#include "EngineFixture.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallHistory.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

// One call history entry as the application reads it.
struct Row {
    std::string callId;
    std::int32_t direction;
    std::int32_t status;
};

bool operator==(const Row& a, const Row& b) {
    return a.callId == b.callId && a.direction == b.direction && a.status == b.status;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << row.callId << ", direction " << row.direction << ", status " << row.status << "}";
}

class SipFacade : public SipEngineFixture {
protected:
    std::string userId(const std::string& user) const {
        // The registrar's domain is "vrmq." followed by the account's domain.
        return user + "@" + registrar.domain().substr(std::string("vrmq.").size());
    }

    static Messenger& app(SipDevice& device) { return *device.messenger; }

    // The first call the device was told about (as a call update or an incoming call) that is
    // not among the known ones.
    static std::shared_ptr<Call> newCall(SipDevice& device, const std::vector<std::string>& known) {
        std::shared_ptr<Call> found;
        eventually([&] {
            std::vector<std::shared_ptr<Call>> told;
            for (const auto& update : device.events().of<CallResp>()) {
                told.push_back(update->getCall());
            }
            for (const auto& incoming : device.events().of<IncomingCall>()) {
                told.push_back(incoming->getCall());
            }
            for (const auto& call : told) {
                if (call && std::find(known.begin(), known.end(), call->getId()) == known.end()) {
                    found = call;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Whether the call's only remote participant reaches the state.
    static bool reaches(const std::shared_ptr<Call>& call, CallState state) {
        return eventually([&] {
            const auto legs = call->getParticipants(true);
            return !legs.empty() && call->getParticipantCallState(legs.front()) == state;
        });
    }

    // The caller dials the callee, the callee answers, the caller hangs up; the ids of the
    // caller's and the callee's calls.
    std::vector<std::string> callAnsweredAndHungUp(SipDevice& caller, const std::string& calleeUser,
                                                   SipDevice& callee, std::vector<std::string>& known) {
        const auto calleeForCaller = app(caller).getParticipantFromUserId(userId(calleeUser));
        EXPECT_TRUE(calleeForCaller);
        if (!calleeForCaller) {
            return {};
        }
        app(caller).doCall(calleeForCaller, false);
        const auto callersCall = newCall(caller, known);
        const auto calleesCall = newCall(callee, known);
        EXPECT_TRUE(callersCall && calleesCall) << registrar.output();
        if (!callersCall || !calleesCall) {
            return {};
        }
        app(callee).doAnswer(calleesCall, false);
        EXPECT_TRUE(reaches(callersCall, CallStateCallRunning));
        EXPECT_TRUE(reaches(calleesCall, CallStateCallRunning));
        app(caller).doHangup(callersCall, nullptr);
        EXPECT_TRUE(reaches(callersCall, CallStateCallEnded));
        EXPECT_TRUE(reaches(calleesCall, CallStateCallEnded));
        known.push_back(callersCall->getId());
        known.push_back(calleesCall->getId());
        return {callersCall->getId(), calleesCall->getId()};
    }

    // The device's history as the application reads it, newest first.
    static std::vector<Row> history(SipDevice& device, const std::shared_ptr<Participant>& with) {
        const auto loaded = with ? app(device).getCallHistory(with, 10) : app(device).getCallHistory(10);
        std::vector<Row> rows;
        for (const auto& entry :
             loaded ? loaded->getEntries() : std::vector<std::shared_ptr<CallHistoryEntry>>{}) {
            rows.push_back({entry->getCallId(), entry->getDirection(), entry->getStatus()});
        }
        return rows;
    }
};

TEST_F(SipFacade, TwoUsersCallEachOtherAndReadTheirCallHistory) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    std::vector<std::string> known;

    const auto first = callAnsweredAndHungUp(alice, "bob", bob, known);
    ASSERT_EQ(first.size(), 2u);
    const auto second = callAnsweredAndHungUp(bob, "alice", alice, known);
    ASSERT_EQ(second.size(), 2u);

    constexpr std::int32_t outgoing = 0;
    constexpr std::int32_t incoming = 1;
    const std::vector<Row> alices = {{second[1], incoming, CallEndedReasonNormal},
                                     {first[0], outgoing, CallEndedReasonNormal}};
    const std::vector<Row> bobs = {{second[0], outgoing, CallEndedReasonNormal},
                                   {first[1], incoming, CallEndedReasonNormal}};
    EXPECT_TRUE(eventually([&] { return history(alice, nullptr) == alices; }));
    EXPECT_EQ(history(alice, nullptr), alices);
    EXPECT_TRUE(eventually([&] { return history(bob, nullptr) == bobs; }));
    EXPECT_EQ(history(bob, nullptr), bobs);
    // Only the calls with that person.
    const auto bobForAlice = app(alice).getParticipantFromUserId(userId("bob"));
    const auto carolForAlice = app(alice).getParticipantFromUserId(userId("carol"));
    ASSERT_TRUE(bobForAlice && carolForAlice);
    EXPECT_EQ(history(alice, bobForAlice), alices);
    EXPECT_EQ(history(alice, carolForAlice), std::vector<Row>{});
}

} // namespace
} // namespace vantorel::test
