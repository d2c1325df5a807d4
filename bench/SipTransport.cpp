// The liblinphone transport against the test registrar (Kamailio on loopback, TLS with a
// client certificate and digest authentication):
// - from setup to a registered account, as the core thread drives it, with the median and
//   tail of the times, the set-up's and the registration's shares, and their CPU time;
// - the core thread's CPU time while the account sits registered and idle for 10 s, the
//   core thread waiting between turns what the transport asks for;
// - a call to a plain SIP peer that answers at once: from the invitation to the streams
//   running on both sides, and from the hang-up to the call released on both sides.

#include "BenchSupport.h"
#include "FakeCallHandler.h"
#include "SipPeer.h"
#include "SipRegistrar.h"
#include "TestPki.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/Participant.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "handlers/directory/PhonebookHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ConnectionCallbackHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Given both to the registrar and to the clients, as digest authentication succeeds only when the
// two sides hold the same password.
constexpr const char* kPassword = "bench-sip-password";
constexpr auto kRegisterTimeout = 10s;
// Both the length of the idle loop and the divisor of its counters, so the rates stay right when
// it changes.
constexpr auto kIdleTime = 10s;
constexpr auto kCallTimeout = 10s;

// Stands in for an enrolled device: it hands out alice's TLS key and certificate from the test
// PKI. The two files must belong together, or the client could not prove itself in the TLS
// handshake.
class BenchProvisioning : public vantorel::ProvisioningHandler {
public:
    BenchProvisioning() : ProvisioningHandler(std::make_shared<vantorel::ServiceLocator>(), "", "") {}
    bool isIdle() override { return true; }
    void periodicCheck() override {}
    vantorel::SecureString getTlsPrivateKey() override {
        return vantorel::SecureString(orgserver::TestPki::instance().read("sip-alice.key"));
    }
    std::string getClientCertificate() override {
        return orgserver::TestPki::instance().read("sip-alice.pem");
    }
};

// Online once the registration is; answers authentication requests as the connection
// handler does.
class BenchConnection : public vantorel::ConnectionCallbackHandler {
public:
    void setOnline() override { online = true; }
    void setOffline() override { online = false; }
    void onAuthenticationRequested(LinphoneAuthInfo*) override {}
    bool isOnline() override { return online; }
    int64_t msSinceStatusChange() override { return 0; }
    // Written by the callbacks above and polled by connectAccount() between turns of the core.
    bool online = false;
};

// One core as the engine sets it up, in a folder of its own.
struct BenchCore {
    explicit BenchCore(const sipregistrar::SipRegistrar& registrar) : sipId(registrar.sipId("alice")) {
        // The file must be there before the transport is given its path. It keeps the media on
        // loopback and leaves TLS as the one SIP transport, on a port picked at run time, so that
        // it does not collide with a fixed one.
        vantorel::FileUtils::writeFile(folder.file("linphonerc"),
                                       std::string("[rtp]\nbind_address=127.0.0.1\n"
                                                   "[sip]\nsip_port=0\nsip_tcp_port=0\nsip_tls_port=-1\n"));
        transport = std::make_shared<vantorel::LinphoneTransport>(vantorel::CoreTypeLegacy,
                                                                  folder.file("linphonerc"), "", nullptr);
        // From here to startup() the order counts: paths, key, CA and handlers are in place before
        // the transport starts. The databases go into this core's own folder, so one core finds
        // nothing left by another.
        transport->setStorageDirectory(folder.file(""));
        transport->setLinphoneDbPath(folder.file("linphone.db"));
        transport->setLimeDbPath(folder.file("lime.db"));
        keys->setDbKey(vantorel::SecureBytes(80, 0x42));
        provisioning->setRootCaFilePath(orgserver::TestPki::instance().file("ca.pem"));
        transport->setKeysAndCertificatesHandler(keys);
        transport->setProvisioningHandler(provisioning);
        transport->setConnectionCallbackHandler(connection);
        transport->startup();
    }
    // Runs before the members are destroyed, so the handlers and the folder still exist while the
    // transport shuts down.
    ~BenchCore() { transport->shutdown(); }

    // One turn of the core thread's loop.
    void turn() const {
        // The transport says how many milliseconds it can wait. At least 1 is slept, so an answer
        // of 0 does not make the loop spin, while an answer of 20 sleeps 20.
        const int32_t wait = transport->iterate();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(wait, 1)));
    }

    bool registerAccount() const { return transport->setup() && connectAccount(); }

    // Needs a successful setup() first. The registration proceeds inside the turns, so the loop
    // drives the core until the callback sets the flag or the time is up. The result is the flag
    // itself, so a timeout gives false. The time measured includes the sleeps of the turns.
    bool connectAccount() const {
        transport->connect(sipId, vantorel::SecureString(kPassword), "Alice Bench");
        const auto deadline = std::chrono::steady_clock::now() + kRegisterTimeout;
        while (!connection->online && std::chrono::steady_clock::now() < deadline) {
            turn();
        }
        return connection->online;
    }

    // Declared first, so that it is destroyed last, after the transport whose databases lie in it.
    vantorel::bench::TempFolder folder;
    std::string sipId;
    std::shared_ptr<vantorel::KeysAndCertificatesHandler> keys =
        std::make_shared<vantorel::KeysAndCertificatesHandler>(nullptr);
    std::shared_ptr<BenchProvisioning> provisioning = std::make_shared<BenchProvisioning>();
    std::shared_ptr<BenchConnection> connection = std::make_shared<BenchConnection>();
    std::shared_ptr<vantorel::LinphoneTransport> transport;
};

double threadCpuSeconds() {
    timespec now{};
    // Counts the calling thread alone: sleeping adds next to nothing, and work done on threads
    // that the media library starts does not appear in it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The middle of the values.
double median(std::vector<double> values) {
    // The vector is a copy, so sorting it leaves the caller's order alone. It must not be empty.
    // An even count gives the upper of the two middle values: of 10, the sixth smallest.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The goal for set-up to registered on loopback, in milliseconds.
constexpr double kSetupToRegisteredGoalMs = 100;

// Wall time from the core set-up to the account registered, split into the core set-up
// (databases, media streamer, certificates) and the registration (TLS connection, REGISTER
// with its digest challenge); beside each, the CPU time of the thread that drives the core.
void BM_SetupToRegisteredOverTls(benchmark::State& state) {
    vantorel::bench::quietLog();
    // One registrar serves the whole run, so its start is not in the times; the client is what is
    // made anew for each iteration.
    const sipregistrar::SipRegistrar registrar(std::vector<sipregistrar::SipUser>{{"alice", kPassword}});
    std::vector<double> milliseconds;
    std::vector<double> setupMilliseconds;
    std::vector<double> registerMilliseconds;
    std::vector<double> setupCpuMilliseconds;
    std::vector<double> registerCpuMilliseconds;
    for (auto _ : state) {
        // Building the core writes its configuration and starts the transport, which is not part
        // of what is measured.
        state.PauseTiming();
        auto core = std::make_unique<BenchCore>(registrar);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        const bool setUp = core->transport->setup();
        // This one point ends the set-up's share and begins the registration's, so in each
        // iteration the two add up to the whole.
        const auto connecting = std::chrono::steady_clock::now();
        const double cpuConnecting = threadCpuSeconds();
        // A failed set-up skips the connection and counts as not registered.
        const bool registered = setUp && core->connectAccount();
        const auto end = std::chrono::steady_clock::now();
        const double cpuEnd = threadCpuSeconds();
        state.PauseTiming();
        // The end has been read already, so the shutdown falls into neither the counters nor the
        // benchmark's own time. It also ends this core before the next iteration builds another
        // for the same account.
        core.reset();
        state.ResumeTiming();
        if (!registered) {
            state.SkipWithError("the account did not register");
            // Leaves before the times are stored, so the counters cover registered runs only.
            break;
        }
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        setupMilliseconds.push_back(std::chrono::duration<double, std::milli>(connecting - start).count());
        registerMilliseconds.push_back(std::chrono::duration<double, std::milli>(end - connecting).count());
        setupCpuMilliseconds.push_back(1e3 * (cpuConnecting - cpuStart));
        registerCpuMilliseconds.push_back(1e3 * (cpuEnd - cpuConnecting));
    }
    // Reached with nothing stored when the first iteration fails; the percentiles below need at
    // least one value.
    if (milliseconds.empty()) {
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // Rounds the position down: of 10 values, 0.5 gives 4.5 and so the fifth smallest, 0.9 gives
    // 8.1 and so the ninth.
    const auto percentile = [&milliseconds](double p) {
        return milliseconds[static_cast<std::size_t>(p * static_cast<double>(milliseconds.size() - 1))];
    };
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p90_ms"] = percentile(0.9);
    state.counters["max_ms"] = milliseconds.back();
    state.counters["goal_ms"] = kSetupToRegisteredGoalMs;
    // Each share has a median of its own, perhaps from different iterations, so the set-up's and
    // the registration's need not add up to p50_ms.
    state.counters["setup_p50_ms"] = median(setupMilliseconds);
    state.counters["register_p50_ms"] = median(registerMilliseconds);
    state.counters["setup_cpu_p50_ms"] = median(setupCpuMilliseconds);
    state.counters["register_cpu_p50_ms"] = median(registerCpuMilliseconds);
    // The goal changes the label alone; a slower run still counts as a success.
    state.SetLabel(percentile(0.5) <= kSetupToRegisteredGoalMs ? "p50 within the goal" : "p50 above the goal");
}
BENCHMARK(BM_SetupToRegisteredOverTls)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(10));

// Registers with the timer paused, then turns the core as its thread would and reads that thread's
// CPU time around the loop. The shutdown at the end of the scope comes after the last reading, so
// it is not in the counters.
void BM_CoreThreadCpuWhileRegisteredAndIdle(benchmark::State& state) {
    vantorel::bench::quietLog();
    const sipregistrar::SipRegistrar registrar(std::vector<sipregistrar::SipUser>{{"alice", kPassword}});
    for (auto _ : state) {
        state.PauseTiming();
        BenchCore core(registrar);
        if (!core.registerAccount()) {
            state.SkipWithError("the account did not register");
            break;
        }
        state.ResumeTiming();
        const double cpuStart = threadCpuSeconds();
        const auto end = std::chrono::steady_clock::now() + kIdleTime;
        long turns = 0;
        while (std::chrono::steady_clock::now() < end) {
            core.turn();
            ++turns;
        }
        const double cpuSeconds = threadCpuSeconds() - cpuStart;
        // The nominal time, though the last turn may run slightly past it. For example, 0.05 s of
        // CPU in 10 s and 500 turns give 0.5 percent, 5 ms per second, 50 turns per second and 100
        // µs per turn.
        const double idleSeconds = std::chrono::duration<double>(kIdleTime).count();
        state.counters["cpu_percent"] = 100 * cpuSeconds / idleSeconds;
        state.counters["cpu_ms_per_s"] = 1e3 * cpuSeconds / idleSeconds;
        state.counters["turns_per_s"] = static_cast<double>(turns) / idleSeconds;
        state.counters["cpu_us_per_turn"] = turns > 0 ? 1e6 * cpuSeconds / static_cast<double>(turns) : 0;
    }
}
// One iteration is already the whole idle time, and a further one would overwrite the counters
// rather than add to them.
BENCHMARK(BM_CoreThreadCpuWhileRegisteredAndIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

// The middle and the worst of the times, in milliseconds.
void reportTimes(benchmark::State& state, const std::string& name, std::vector<double> milliseconds) {
    // No counters are set without a finished measurement, as there is no middle or last element to
    // read.
    if (milliseconds.empty()) {
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters[name + "_p50_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters[name + "_max_ms"] = milliseconds.back();
}

// Alice is the transport under test and bob a plain SIP peer; this one thread drives both in turn.
// The measured times therefore include the sleeps of alice's turns, and a state is noticed at the
// end of a round, not the moment it is reached.
void BM_CallSetupAndTeardownOverTls(benchmark::State& state) {
    vantorel::bench::quietLog();
    // The transport's calls run on the core thread.
    vantorel::setThreadName("CoreBench");
    const sipregistrar::SipRegistrar registrar(
        std::vector<sipregistrar::SipUser>{{"alice", kPassword}, {"bob", kPassword}});
    const std::string bobSipId = registrar.sipId("bob");
    // Bob's row carries his SIP id, by which the phone book finds the participant to call further
    // down.
    vantorel::bench::BenchMainDatabase people(
        "INSERT INTO users (id, domain, sipid, server_userid, firstname) VALUES ('bob@example.org', "
        "'example.org', '" +
        bobSipId + "', 'bob', 'Bob');");
    auto phonebook = std::make_shared<vantorel::PhonebookHandler>();
    phonebook->setDatabase(people.shared());
    auto handler = std::make_shared<vantorel::test::FakeCallHandler>();
    BenchCore alice(registrar);
    alice.transport->setPhonebookHandler(phonebook);
    alice.transport->setCallCallbackHandler(handler);
    if (!alice.registerAccount()) {
        state.SkipWithError("the account did not register");
        return;
    }
    LinphoneCore* core = alice.transport->getCore();
    linphone_config_set_string(linphone_core_get_config(core), "rtp", "bind_address",
                               registrar.domain().c_str());
    // Sound comes from a file instead of a sound card, so the calls run on machines without audio
    // devices.
    linphone_core_set_use_files(core, TRUE);
    linphone_core_set_play_file(core, vantorel::test::kCallSoundFile.c_str());
    // Made after alice, whose folder it is given, and so destroyed before her and the folder.
    vantorel::test::SipPeer bob(registrar, "bob", kPassword, alice.folder.file(""));
    const auto turnUntil = [&](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kCallTimeout;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            alice.turn();
            bob.iterate();
        }
        // Asks once more, so that a condition met in the very last round still counts although the
        // time is up.
        return condition();
    };
    // The registrar can pass an invitation on only once it knows where bob is.
    if (!turnUntil([&] { return bob.isRegistered(); })) {
        state.SkipWithError("the peer did not register");
        return;
    }
    const auto bobParticipant = phonebook->getParticipantIfExists(vantorel::SipId, bobSipId);
    std::vector<double> setup;
    std::vector<double> teardown;
    for (auto _ : state) {
        auto call = std::make_shared<vantorel::Call>(std::weak_ptr<vantorel::MessengerImpl>());
        call->addParticipant(bobParticipant, false);
        // Assigned, not added, so the list holds just this iteration's call.
        handler->placed = {call};
        // The loop does not clear what the handler has recorded, so this id is what tells this
        // call's events from those of earlier ones.
        const std::string id = call->getTransportId(bobParticipant);
        // Otherwise the states of the previous call would satisfy the waits below at once.
        bob.forgetStates();
        auto start = std::chrono::steady_clock::now();
        alice.transport->invite(call, bobParticipant, false);
        // Bob can accept only after the invitation has reached him. If it does not within the
        // timeout, the wait for the streams is skipped too.
        const bool rang = turnUntil([&] { return bob.reached(LinphoneCallStateIncomingReceived); });
        if (rang) {
            bob.accept();
        }
        const bool running =
            rang && turnUntil([&] {
                return handler->has("Running", id) && bob.reached(LinphoneCallStateStreamsRunning);
            });
        setup.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        // Done even when the call did not come up, so that no half-built call is left behind.
        alice.transport->terminateCall(call, bobParticipant);
        // Waits for both sides, so that the next iteration begins with no call open.
        const bool released = turnUntil([&] {
            return alice.transport->getNumberOfCalls() == 0 && bob.reached(LinphoneCallStateReleased);
        });
        teardown.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!running || !released) {
            state.SkipWithError("the call did not run or end");
            break;
        }
    }
    reportTimes(state, "setup", setup);
    reportTimes(state, "teardown", teardown);
}
BENCHMARK(BM_CallSetupAndTeardownOverTls)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(10));

} // namespace
