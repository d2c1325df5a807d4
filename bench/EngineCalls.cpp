// Calls between two whole engines, each enrolled at a stand-in organisation server of its
// own and registered at the test registrar (Kamailio on loopback, TLS with client
// certificates), with sound files in place of a sound card: the time from doCall on the
// caller's engine until both engines report the call running, the callee's engine
// answering as soon as the application is told of the call. Each call is hung up and
// released on both sides before the next; that part is not timed.
//
// The first call after start and the second apart (targets: the first at most 150 ms, every
// call at most twice the median); TAVIMO_BENCH_CALLS=20 for another number of calls.
//
// Figures taken on the shared, loaded development machine vary widely between runs.

#include "BenchSupport.h"
#include "EngineFixture.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/Participant.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using vantorel::test::eventually;
using vantorel::test::SipDevice;

// The first call other than the former one that the application was told of by an event of
// the kind, from the given count of such events on.
template <class Event>
std::shared_ptr<vantorel::Call> newCall(SipDevice& device, std::size_t before,
                                        const std::shared_ptr<vantorel::Call>& former) {
    std::shared_ptr<vantorel::Call> call;
    eventually([&] {
        const auto events = device.events().of<Event>();
        for (std::size_t i = before; i < events.size() && !call; ++i) {
            call = events[i]->getCall() != former ? events[i]->getCall() : nullptr;
        }
        return call != nullptr;
    });
    return call;
}

bool reaches(const std::shared_ptr<vantorel::Call>& call, vantorel::CallState state) {
    return eventually([&] {
        const auto legs = call->getParticipants(true);
        return !legs.empty() && call->getParticipantCallState(legs.front()) == state;
    });
}

void BM_CallFromDoCallToRunningOnBothEngines(benchmark::State& state) {
    vantorel::bench::quietLog();
    const std::map<std::string, std::string> passwords = {{"alice", "alice-bench-password"},
                                                          {"bob", "bob-bench-password"}};
    const sipregistrar::SipRegistrar registrar(
        {{"alice", passwords.at("alice")}, {"bob", passwords.at("bob")}},
        sipregistrar::SipRegistrar::Options{.namedDomain = true});
    SipDevice alice(registrar, "alice", passwords.at("alice"), "a");
    SipDevice bob(registrar, "bob", passwords.at("bob"), "b");
    for (SipDevice* device : {&alice, &bob}) {
        const auto states = device->startAndEnrol();
        if (states.empty() || states.back() != 10 || !eventually([&] { return device->isConnected(); })) {
            state.SkipWithError("an engine did not enrol or register");
            return;
        }
    }
    const std::string bobsId = "bob@" + registrar.domain().substr(std::string("vrmq.").size());
    const auto bobForAlice = alice.engine().getParticipantFromUserId(bobsId);
    if (!bobForAlice) {
        state.SkipWithError("bob is not in alice's phone book");
        return;
    }

    std::vector<double> milliseconds;
    std::shared_ptr<vantorel::Call> formerCall;
    for (auto _ : state) {
        const std::size_t placedBefore = alice.events().of<vantorel::CallResp>().size();
        const std::size_t incomingBefore = bob.events().of<vantorel::IncomingCall>().size();
        const auto start = std::chrono::steady_clock::now();
        alice.engine().doCall(bobForAlice, false);
        const auto bobsCall = newCall<vantorel::IncomingCall>(bob, incomingBefore, nullptr);
        if (bobsCall) {
            bob.engine().doAnswer(bobsCall, false);
        }
        const auto alicesCall = newCall<vantorel::CallResp>(alice, placedBefore, formerCall);
        formerCall = alicesCall;
        const bool running = bobsCall && alicesCall && reaches(alicesCall, vantorel::CallStateCallRunning) &&
                             reaches(bobsCall, vantorel::CallStateCallRunning);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        milliseconds.push_back(took.count() * 1000);
        if (alicesCall) {
            alice.engine().doHangup(alicesCall, nullptr);
        }
        const bool ended = bobsCall && alicesCall && reaches(alicesCall, vantorel::CallStateCallEnded) &&
                           reaches(bobsCall, vantorel::CallStateCallEnded);
        if (!running || !ended) {
            state.SkipWithError("the call did not run or end");
            break;
        }
    }
    if (milliseconds.empty()) {
        return;
    }
    state.counters["first_ms"] = milliseconds.front();
    state.counters["second_ms"] = milliseconds.size() > 1 ? milliseconds[1] : milliseconds.front();
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["max_per_median"] = milliseconds.back() / milliseconds[milliseconds.size() / 2];
    state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p90_ms"] =
        milliseconds[static_cast<std::size_t>(0.9 * static_cast<double>(milliseconds.size() - 1))];
    state.counters["max_ms"] = milliseconds.back();
}
BENCHMARK(BM_CallFromDoCallToRunningOnBothEngines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(vantorel::bench::countFrom("TAVIMO_BENCH_CALLS", 8)));

} // namespace
