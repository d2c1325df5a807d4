// A whole engine with the fake transport (no SIP stack), its account enrolled at the stand-in
// organisation server with the database key kept on the device, and one with the real SIP
// transport registered at the local registrar:
// - cold start: from building the messenger until the application is told that the main
//   database is open, for a new device (which creates its database), for the enrolled device
//   with an empty account, and with 1,000 rooms and 100,000 messages;
// - a started, idle engine (foreground, nothing to do) over the same two accounts: the
//   process's resident memory, what the start added to it (the set-up run before it may have
//   left memory with the allocator, so this can read low), and the processor time spent while
//   idle, as a percentage of one core, for the whole process and for the engine's own threads.
//   The goal is at most 100 MB and, for the engine's threads, under 1 %;
// - the same idle engine with an empty account over the real SIP transport, registered over
//   TLS at the local registrar (Kamailio, a process of its own): the figure adds the SIP
//   stack's own idle work (its turns, keep-alives) to the engine's.
//
// The memory figures cover the whole process: the engine and the stand-in's idle servers. The
// processor time of the engine's threads is told apart from that of the stand-in's. Figures taken on the shared, loaded development machine vary between runs; under
// the sanitizers memory and processor time are several times what an optimised build uses.

#include "BenchSupport.h"
#include "EnrolledDevice.h"
#include "SipRegistrar.h"
#include "db/Database.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using vantorel::test::DeviceFolders;
using vantorel::test::eventually;
using vantorel::test::FakeTransport;
using vantorel::test::SipDevice;
using vantorel::test::StandInAccount;
using vantorel::test::TestMessenger;
using Clock = std::chrono::steady_clock;

constexpr const char* kInviteId = "inv-bench";
// How long an idle engine is watched: two rounds of its 10 s phone book and settings check
// (the brief run only looks whether the case still works).
std::chrono::seconds idleWindow() {
    return std::chrono::seconds(vantorel::bench::briefRun() ? 2 : 20);
}
// The pace of the core thread's turns that the SIP stack asks for while registered with
// nothing to do (the transport's idle turn); the fake transport's default pace suits tests.
constexpr std::int32_t kIdleTurnMs = 100;
// After the start, the engine's first periodic work settles before the window opens.
constexpr auto kSettling = std::chrono::seconds(5);
// Over SIP also the registration's traffic, and the five quiet seconds after which the SIP
// stack's turns grow longer.
std::chrono::seconds settlingOverSip() {
    return std::chrono::seconds(vantorel::bench::briefRun() ? 1 : 12);
}

// 1,000 rooms with two members each, 100,000 messages spread over them.
const std::string kBusyAccount =
    vantorel::bench::thousandRoomsOfTwo("'Room ' || i") +
    "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
    "SELECT 'message-' || i, 'room-' || (i % 1000), 'user-' || (i % 2000) || '@example.org', "
    "'A message body of ordinary length, say sixty bytes.', 3, 0, 1700000000000 + i * 1000, "
    "1700000000000 + i * 1000, 1 FROM n;";

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}

std::chrono::nanoseconds processorTime() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// Each living thread of the process with its name and its processor time so far (the
// scheduler's statistics; a thread that ends while it is read is left out).
struct ThreadTime {
    std::string name;
    std::chrono::nanoseconds used{0};
};
std::map<long, ThreadTime> threadTimes() {
    std::map<long, ThreadTime> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream statistics(entry.path() / "schedstat");
        std::ifstream comm(entry.path() / "comm");
        long long nanoseconds = 0;
        ThreadTime thread;
        if (statistics >> nanoseconds && std::getline(comm, thread.name)) {
            thread.used = std::chrono::nanoseconds(nanoseconds);
            threads[std::stol(entry.path().filename().string())] = thread;
        }
    }
    return threads;
}

// The processor time of the engine's own threads during a window: the whole process's less
// that of the threads that were there before the engine started (the stand-in's servers, the
// benchmark's own thread). A thread that begins and ends within the window counts as the
// engine's, so the figure errs high rather than low.
class EngineShare {
public:
    // Before the engine starts.
    EngineShare() : others_(threadTimes()) {}

    // When the window opens.
    void open() {
        processBegin_ = processorTime();
        begin_ = threadTimes();
    }
    // When it closes: the engine's share, and the busiest of its threads in the label.
    void close() {
        process_ = processorTime() - processBegin_;
        const auto end = threadTimes();
        engine_ = process_;
        busiest_.clear();
        for (const auto& [id, thread] : end) {
            const auto began = begin_.find(id);
            const auto used = thread.used - (began == begin_.end() ? std::chrono::nanoseconds(0) : began->second.used);
            if (others_.count(id) != 0) {
                engine_ -= used;
            } else {
                busiest_.emplace(used, thread.name);
            }
        }
    }
    std::chrono::nanoseconds process() const { return process_; }
    std::chrono::nanoseconds engine() const { return engine_; }
    // "Core 0.41 %, Sdk 0.02 %, ..." for the busiest engine threads over the window.
    std::string busiest(std::chrono::nanoseconds window) const {
        std::string text;
        int shown = 0;
        for (auto it = busiest_.rbegin(); it != busiest_.rend() && shown < 4; ++it, ++shown) {
            char line[64];
            std::snprintf(line, sizeof line, "%s%s %.2f %%", text.empty() ? "" : ", ", it->second.c_str(),
                          percentOf(it->first, window));
            text += line;
        }
        return text;
    }
    static double percentOf(std::chrono::nanoseconds used, std::chrono::nanoseconds window) {
        return 100.0 * static_cast<double>(used.count()) / static_cast<double>(window.count());
    }

private:
    std::map<long, ThreadTime> others_;
    std::map<long, ThreadTime> begin_;
    std::chrono::nanoseconds processBegin_{0};
    std::chrono::nanoseconds process_{0};
    std::chrono::nanoseconds engine_{0};
    std::multimap<std::chrono::nanoseconds, std::string> busiest_;
};

void setIdleCounters(benchmark::State& state, const EngineShare& share, std::chrono::nanoseconds wall,
                     const std::string& setUp) {
    state.counters["cpu_pct_of_core"] = EngineShare::percentOf(share.process(), wall);
    state.counters["engine_cpu_pct_of_core"] = EngineShare::percentOf(share.engine(), wall);
    state.SetLabel("cpu: whole process and engine's own threads (" + share.busiest(wall) + "); " + setUp +
                   "; shared loaded machine");
}

// The device, enrolled with its database key on the device and the content written into its
// main database, not running.
std::unique_ptr<vantorel::bench::EnrolledDevice> enrolledDevice(const std::string& content) {
    auto device = std::make_unique<vantorel::bench::EnrolledDevice>(
        StandInAccount::Options{.inviteId = kInviteId, .keyOnServer = false});
    if (!content.empty()) {
        device->database().executeScript(content, true);
    }
    device->stop();
    return device;
}

// The fake transport behaves as a running SIP stack, registered with nothing to do: the
// "Linphone" state is set (only then does the core thread drive the transport and run the chat
// and call handlers' periodic work; without it the thread keeps its last, short wait) and the
// transport asks for its idle pace.
void asAnIdleSipStack(const vantorel::bench::EnrolledDevice& device) {
    device.transport().nextWaitMs = kIdleTurnMs;
    device.engine().getServiceLocator()->get<vantorel::SystemStateHandler>()->setState(vantorel::SystemState::Linphone,
                                                                                      true);
}

void BM_ColdStartOfANewDeviceToDatabaseOpen(benchmark::State& state) {
    vantorel::bench::quietLog();
    for (auto _ : state) {
        DeviceFolders folders;
        const auto begin = Clock::now();
        TestMessenger messenger(folders.setup(std::make_shared<FakeTransport>()));
        messenger.start();
        const bool opened = eventually([&] { return !messenger.events->of<vantorel::DbOpenEvent>().empty(); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        messenger.stop();
        if (!opened) {
            state.SkipWithError("the main database did not open");
            break;
        }
    }
}

// Argument: 0 an empty account, 1 the account with 1,000 rooms and 100,000 messages.
void BM_ColdStartOfAnEnrolledDeviceToDatabaseOpen(benchmark::State& state) {
    vantorel::bench::quietLog();
    const auto device = enrolledDevice(state.range(0) == 0 ? "" : kBusyAccount);
    for (auto _ : state) {
        const auto begin = Clock::now();
        device->start();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        device->stop();
    }
}

void BM_IdleEngine(benchmark::State& state) {
    vantorel::bench::quietLog();
    const auto device = enrolledDevice(state.range(0) == 0 ? "" : kBusyAccount);
    const double before = residentMegabytes();
    double resident = 0;
    for (auto _ : state) {
        EngineShare share;
        device->start();
        asAnIdleSipStack(*device);
        std::this_thread::sleep_for(kSettling);
        share.open();
        const auto begin = Clock::now();
        std::this_thread::sleep_for(idleWindow());
        share.close();
        const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin);
        resident = residentMegabytes();
        setIdleCounters(state, share, wall, "fake transport as an idle SIP stack");
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
        device->stop();
    }
    state.counters["rss_MB"] = resident;
    state.counters["rss_added_by_start_MB"] = resident - before;
}

// An empty account's engine over the real SIP transport, registered at the local registrar.
void BM_IdleEngineOverSip(benchmark::State& state) {
    vantorel::bench::quietLog();
    sipregistrar::SipRegistrar registrar{{{"alice", "alice-engine-password"}},
                                         sipregistrar::SipRegistrar::Options{.namedDomain = true}};
    // The device's stand-ins run before the window's baseline is taken: their threads are not
    // the engine's.
    SipDevice device(registrar, "alice", "alice-engine-password", "");
    for (auto _ : state) {
        EngineShare share;
        const std::vector<int> states = device.startAndEnrol();
        if (states.empty() || states.back() != 10 || !eventually([&] { return device.isConnected(); })) {
            state.SkipWithError("the engine did not enrol or register");
            break;
        }
        std::this_thread::sleep_for(settlingOverSip());
        share.open();
        const auto begin = Clock::now();
        std::this_thread::sleep_for(idleWindow());
        share.close();
        const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin);
        state.counters["rss_MB"] = residentMegabytes();
        setIdleCounters(state, share, wall, "real SIP transport registered at the local registrar");
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
    }
}

} // namespace

BENCHMARK(BM_ColdStartOfANewDeviceToDatabaseOpen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartOfAnEnrolledDeviceToDatabaseOpen)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("busy_account")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleEngine)->Arg(0)->Arg(1)->ArgName("busy_account")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);
BENCHMARK(BM_IdleEngineOverSip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
