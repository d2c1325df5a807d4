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
//
// Where a call's set-up holds the core threads (BM_CoreThreadHeldByCallSetUp): the requests
// that held a core thread over 10 ms (the call, the answer, the registrations' connect), and
// the steps inside them that took the time, read from the gaps between the core threads' log
// lines. The steps are the SIP library's own, inside one call into it each: placing a call
// (linphone_core_invite_with_params) and answering one (linphone_call_accept_with_params)
// build the media streams before they return (the sound card and its look-up, codecs and
// resamplers, RTP sessions, ZRTP and STUN set-up), and send the INVITE or the answer over TLS;
// the connect sets up the account and its client certificate. The SIP library is not
// thread-safe: every call into it comes from the thread that iterates its core (and under the
// process-wide lock of the SIP library), so these steps can neither move to another thread nor
// be split; other requests wait behind them. The time after "Found handler" (and after a
// connect is received) is the wait for that process-wide lock while the other engine's core,
// in the same process here, iterates.

#include "BenchSupport.h"
#include "EngineFixture.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/Participant.h"
#include "misc/log.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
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

// Two engines registered at the test registrar, Alice's phone book listing Bob.
class CallingPair {
public:
    CallingPair()
        : registrar_({{"alice", kAlicePassword}, {"bob", kBobPassword}},
                     sipregistrar::SipRegistrar::Options{.namedDomain = true}),
          alice(registrar_, "alice", kAlicePassword, "a"), bob(registrar_, "bob", kBobPassword, "b") {}

    // Enrols and registers both engines; what failed, empty when nothing did.
    std::string start() {
        for (SipDevice* device : {&alice, &bob}) {
            const auto states = device->startAndEnrol();
            if (states.empty() || states.back() != 10 || !eventually([&] { return device->isConnected(); })) {
                return "an engine did not enrol or register";
            }
        }
        bobForAlice = alice.engine().getParticipantFromUserId(
            "bob@" + registrar_.domain().substr(std::string("vrmq.").size()));
        return bobForAlice ? "" : "bob is not in alice's phone book";
    }
    pid_t registrarProcess() const { return registrar_.kamailioPid(); }

    // Alice calls Bob, whose engine answers as soon as it is told of the call; both calls
    // (empty when one never came) and whether both run.
    struct Placed {
        std::shared_ptr<vantorel::Call> alices;
        std::shared_ptr<vantorel::Call> bobs;
        bool running = false;
    };
    Placed placeAnsweredCall() {
        const std::size_t placedBefore = alice.events().of<vantorel::CallResp>().size();
        const std::size_t incomingBefore = bob.events().of<vantorel::IncomingCall>().size();
        alice.engine().doCall(bobForAlice, false);
        Placed placed;
        placed.bobs = newCall<vantorel::IncomingCall>(bob, incomingBefore, nullptr);
        if (placed.bobs) {
            bob.engine().doAnswer(placed.bobs, false);
        }
        placed.alices = newCall<vantorel::CallResp>(alice, placedBefore, formerCall_);
        formerCall_ = placed.alices;
        placed.running = placed.bobs && placed.alices && reaches(placed.alices, vantorel::CallStateCallRunning) &&
                         reaches(placed.bobs, vantorel::CallStateCallRunning);
        return placed;
    }
    // Alice hangs up; true once both SIP stacks have released the call.
    bool hangUp(const Placed& placed) {
        if (placed.alices) {
            alice.engine().doHangup(placed.alices, nullptr);
        }
        return placed.bobs && placed.alices && reaches(placed.alices, vantorel::CallStateCallEnded) &&
               reaches(placed.bobs, vantorel::CallStateCallEnded) &&
               eventually([&] { return !alice.hasCalls() && !bob.hasCalls(); });
    }

private:
    static constexpr const char* kAlicePassword = "alice-bench-password";
    static constexpr const char* kBobPassword = "bob-bench-password";
    const sipregistrar::SipRegistrar registrar_;

public:
    SipDevice alice;
    SipDevice bob;
    std::shared_ptr<vantorel::Participant> bobForAlice;

private:
    std::shared_ptr<vantorel::Call> formerCall_;
};

void BM_CallFromDoCallToRunningOnBothEngines(benchmark::State& state) {
    vantorel::bench::quietLog();
    CallingPair pair;
    if (const std::string failed = pair.start(); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    std::vector<CallFigures> calls;
    for (auto _ : state) {
        const RunQueueWaits waitsBefore(pair.registrarProcess());
        const auto start = std::chrono::steady_clock::now();
        const CallingPair::Placed placed = pair.placeAnsweredCall();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        const RunQueueWaits waitsAfter(pair.registrarProcess());
        state.SetIterationTime(took.count() / 1000);
        calls.emplace_back(took.count(), waitsBefore, waitsAfter);
        const bool ended = pair.hangUp(placed);
        if (!placed.running || !ended) {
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

// ---- Where a call's set-up holds the core threads ----

// The engines' core-thread log lines, each with the moment it was written, while the object
// lives: at the log's level (the most detailed unless set otherwise), the SIP library's lines
// among them (it logs through the engine's log, on the thread that calls it).
class CoreThreadLog {
public:
    struct Line {
        std::chrono::steady_clock::time_point time;
        std::string thread;
        std::string message;
    };

    CoreThreadLog() {
        vantorel::setLogShowThread(true);
        key_ = vantorel::addLogLineCallback([this](const char* line) { take(line); });
    }
    ~CoreThreadLog() {
        vantorel::removeLogLineCallback(key_);
        vantorel::setLogShowThread(false);
    }
    CoreThreadLog(const CoreThreadLog&) = delete;
    CoreThreadLog& operator=(const CoreThreadLog&) = delete;

    std::vector<Line> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // "<time> [<thread>  ] <file> | <message>"
    void take(const char* line) {
        const auto now = std::chrono::steady_clock::now();
        const std::string_view text(line);
        const std::size_t open = text.find("[Core");
        const std::size_t close = text.find(']', open);
        const std::size_t pipe = text.find("| ", close);
        if (open == std::string_view::npos || close == std::string_view::npos || pipe == std::string_view::npos) {
            return;
        }
        std::string thread(text.substr(open + 1, close - open - 1));
        thread.erase(thread.find_last_not_of(' ') + 1);
        const std::lock_guard lock(mutex_);
        lines_.push_back({now, std::move(thread), std::string(text.substr(pipe + 2))});
    }

    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    std::string key_;
};

// One request's handling on a core thread that took long enough for the thread to warn of it
// (over 10 ms): its length, and the time after each kind of log line until the next line,
// which is the time of the step that line began.
struct Handling {
    std::string request;
    std::chrono::steady_clock::time_point start;
    double milliseconds = 0;
    std::map<std::string, double> stepMilliseconds;
};

// A line's kind: its first line with numbers, addresses and ids made "#", at most 90
// characters.
std::string stepOf(const std::string& message) {
    static const std::regex numbers("(0x[0-9a-fA-F]+|[0-9a-fA-F]{8}-[0-9a-fA-F-]{27}|[0-9]+)");
    return std::regex_replace(message.substr(0, message.find('\n')), numbers, "#").substr(0, 90);
}

// The request that a core thread's line says it begins handling, empty for other lines.
std::string requestBegun(const std::string& message) {
    static const std::string marker = "received request: ";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    const std::string rest = message.substr(at + marker.size());
    return rest.substr(0, rest.find(' '));
}

std::vector<Handling> slowHandlings(const std::vector<CoreThreadLog::Line>& lines) {
    std::vector<Handling> done;
    std::map<std::string, std::optional<Handling>> open;
    std::map<std::string, const CoreThreadLog::Line*> previous;
    const auto ms = [](auto duration) { return std::chrono::duration<double, std::milli>(duration).count(); };
    for (const CoreThreadLog::Line& line : lines) {
        std::optional<Handling>& current = open[line.thread];
        if (const std::string request = requestBegun(line.message); !request.empty()) {
            current = Handling{request, line.time, 0, {}};
        } else if (current) {
            const CoreThreadLog::Line& before = *previous[line.thread];
            current->stepMilliseconds[stepOf(before.message)] += ms(line.time - before.time);
            if (line.message.find("Handling of " + current->request + " took") != std::string::npos) {
                current->milliseconds = ms(line.time - current->start);
                done.push_back(std::move(*current));
                current.reset();
            }
        }
        previous[line.thread] = &line;
    }
    return done;
}

// Per request: how many handlings held a core thread over 10 ms, the median and the longest,
// and the steps that took most of that time, summed over them (printed, largest first).
void reportHandlings(benchmark::State& state, const std::vector<Handling>& handlings) {
    for (const char* request : {"CallReq", "AnswerReq", "ConnectReq"}) {
        std::vector<double> lengths;
        std::map<std::string, double> steps;
        for (const Handling& handling : handlings) {
            if (handling.request != request) {
                continue;
            }
            lengths.push_back(handling.milliseconds);
            for (const auto& [step, milliseconds] : handling.stepMilliseconds) {
                steps[step] += milliseconds;
            }
        }
        const std::string name(request);
        state.counters[name + "_held"] = static_cast<double>(lengths.size());
        if (lengths.empty()) {
            continue;
        }
        std::sort(lengths.begin(), lengths.end());
        state.counters[name + "_p50_ms"] = lengths[lengths.size() / 2];
        state.counters[name + "_max_ms"] = lengths.back();
        std::vector<std::pair<double, std::string>> largest;
        for (const auto& [step, milliseconds] : steps) {
            largest.emplace_back(milliseconds, step);
        }
        std::sort(largest.rbegin(), largest.rend());
        largest.resize(std::min<std::size_t>(largest.size(), 8));
        std::printf("%s: %zu handlings over 10 ms, median %.1f ms; the steps that took most, in ms per handling:\n",
                    request, lengths.size(), lengths[lengths.size() / 2]);
        for (const auto& [milliseconds, step] : largest) {
            std::printf("  %8.1f  %s\n", milliseconds / static_cast<double>(lengths.size()), step.c_str());
        }
    }
}

// Calls placed and answered as above, with every core-thread log line recorded: how long the
// call requests (and the connect request of the registrations) held a core thread, and which
// steps of the SIP library took that time. The log at its most detailed level slows the
// engines: the lengths are larger than without it; the steps' shares are what this shows.
// TAVIMO_BENCH_CALLS as above (default 10 here).
void BM_CoreThreadHeldByCallSetUp(benchmark::State& state) {
    vantorel::bench::quietLog();
    CoreThreadLog log;
    CallingPair pair;
    if (const std::string failed = pair.start(); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const CallingPair::Placed placed = pair.placeAnsweredCall();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (!placed.running || !pair.hangUp(placed)) {
            state.SkipWithError("the call did not run or end");
            break;
        }
    }
    reportHandlings(state, slowHandlings(log.lines()));
}
BENCHMARK(BM_CoreThreadHeldByCallSetUp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(vantorel::bench::countFrom("TAVIMO_BENCH_CALLS", 10)));
// ---- End of where a call's set-up holds the core threads ----

} // namespace
