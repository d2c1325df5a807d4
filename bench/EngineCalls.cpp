// Calls between two whole engines, each enrolled at a stand-in organisation server of its
// own and registered at the test registrar (Kamailio on loopback, TLS with client
// certificates), with sound files in place of a sound card: the time from doCall on the
// caller's engine until both engines report the call running, the callee's engine
// answering as soon as the application is told of the call. Each call is hung up and
// released by both SIP stacks before the next begins; that part is not timed, and the
// next call's set-up does not share the processor with the last one's tear-down.
//
// Targets: the first call after start at most 150 ms, every call at most twice the median.
// Counters: the first and second call, the median, 90th percentile and slowest call, the
// slowest against the median (also the slowest after the first), and the load average (one
// minute) after the run.
// TAVIMO_BENCH_CALLS=100 for another number of calls (default 50: fewer make the slowest
// call, and so its ratio to the median, vary much from run to run).
//
// Where the slow calls' time goes ("runq_*" counters): during the median call and, on average,
// during the slowest tenth of the calls, the time that the threads on a call's path (the
// benchmark's own, each engine's core and output threads) and the registrar's processes spent
// runnable but waiting for a processor, summed over those threads. On the shared, loaded
// development machine the slow calls are the ones whose threads waited in the run queue.

#include "BenchSupport.h"
#include "EngineFixture.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/Participant.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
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

// The run-queue waits so far of the threads on a call's path (the benchmark's own, and each
// engine's core and output threads) and of the registrar's processes.
struct RunQueueWaits {
    explicit RunQueueWaits(pid_t registrarProcess)
        : path(pathThreadsWait()), registrar(vantorel::bench::processTreeRunQueueWaitSeconds(registrarProcess)) {}
    static double pathThreadsWait() {
        const auto threads = vantorel::bench::threadRunQueueWaitSeconds();
        double seconds = 0;
        for (const char* name : {"main", "Corea", "Coreb", "Outputa", "Outputb"}) {
            const auto thread = threads.find(name);
            seconds += thread == threads.end() ? 0 : thread->second;
        }
        return seconds;
    }
    double path;
    double registrar;
};

// One timed call: how long it took, and the run-queue waits meanwhile.
struct CallFigures {
    CallFigures(double took, const RunQueueWaits& before, const RunQueueWaits& after)
        : milliseconds(took), pathWaitMs((after.path - before.path) * 1000),
          registrarWaitMs((after.registrar - before.registrar) * 1000) {}
    double milliseconds;
    double pathWaitMs;
    double registrarWaitMs;
};

void reportFigures(benchmark::State& state, std::vector<CallFigures> calls) {
    state.counters["first_ms"] = calls.front().milliseconds;
    state.counters["second_ms"] = calls[std::min<std::size_t>(1, calls.size() - 1)].milliseconds;
    // The first call has costs of its own (code and data not yet in the caches, the callee's
    // core possibly in its idle pace): the slowest of the others apart.
    const double slowestAfterFirst =
        calls.size() > 1 ? std::max_element(calls.begin() + 1, calls.end(), [](const auto& a, const auto& b) {
                               return a.milliseconds < b.milliseconds;
                           })->milliseconds
                         : calls.front().milliseconds;
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.milliseconds < b.milliseconds; });
    const CallFigures& median = calls[calls.size() / 2];
    state.counters["p50_ms"] = median.milliseconds;
    state.counters["p90_ms"] = calls[static_cast<std::size_t>(0.9 * static_cast<double>(calls.size() - 1))].milliseconds;
    state.counters["max_ms"] = calls.back().milliseconds;
    state.counters["max_per_median"] = calls.back().milliseconds / median.milliseconds;
    state.counters["max_after_first_per_median"] = slowestAfterFirst / median.milliseconds;
    double load = 0;
    state.counters["load_1min"] = getloadavg(&load, 1) == 1 ? load : -1;

    // The median call's waits against the mean waits of the slowest tenth.
    const std::size_t slowest = std::max<std::size_t>(1, calls.size() / 10);
    const auto meanOfSlowest = [&calls, slowest](double CallFigures::*figure) {
        double sum = 0;
        for (std::size_t i = calls.size() - slowest; i < calls.size(); ++i) {
            sum += calls[i].*figure;
        }
        return sum / static_cast<double>(slowest);
    };
    state.counters["slowest10pct_ms"] = meanOfSlowest(&CallFigures::milliseconds);
    state.counters["runq_path_p50call_ms"] = median.pathWaitMs;
    state.counters["runq_path_slowest10pct_ms"] = meanOfSlowest(&CallFigures::pathWaitMs);
    state.counters["runq_registrar_p50call_ms"] = median.registrarWaitMs;
    state.counters["runq_registrar_slowest10pct_ms"] = meanOfSlowest(&CallFigures::registrarWaitMs);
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

    std::vector<CallFigures> calls;
    std::shared_ptr<vantorel::Call> formerCall;
    for (auto _ : state) {
        const std::size_t placedBefore = alice.events().of<vantorel::CallResp>().size();
        const std::size_t incomingBefore = bob.events().of<vantorel::IncomingCall>().size();
        const RunQueueWaits waitsBefore(registrar.kamailioPid());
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
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        const RunQueueWaits waitsAfter(registrar.kamailioPid());
        state.SetIterationTime(took.count() / 1000);
        calls.emplace_back(took.count(), waitsBefore, waitsAfter);
        if (alicesCall) {
            alice.engine().doHangup(alicesCall, nullptr);
        }
        const bool ended = bobsCall && alicesCall && reaches(alicesCall, vantorel::CallStateCallEnded) &&
                           reaches(bobsCall, vantorel::CallStateCallEnded) &&
                           eventually([&] { return !alice.hasCalls() && !bob.hasCalls(); });
        if (!running || !ended) {
            state.SkipWithError("the call did not run or end");
            break;
        }
    }
    if (!calls.empty()) {
        reportFigures(state, std::move(calls));
    }
}
BENCHMARK(BM_CallFromDoCallToRunningOnBothEngines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(vantorel::bench::countFrom("TAVIMO_BENCH_CALLS", 50)));

} // namespace
