// A whole engine with the fake transport (no SIP stack), its account enrolled at the stand-in
// organisation server with the database key kept on the device:
// - cold start: from building the messenger until the application is told that the main
//   database is open, for a new device (which creates its database), for the enrolled device
//   with an empty account, and with 1,000 rooms and 100,000 messages;
// - a started, idle engine (foreground, nothing to do) over the same two accounts: the
//   process's resident memory, what the start added to it (the set-up run before it may have
//   left memory with the allocator, so this can read low), and the processor time spent while
//   idle, as a percentage of one core. The goal is at most 100 MB and under 1 %.
//
// The idle figures cover the whole process: the engine's threads and the stand-in's idle
// servers. Figures taken on the shared, loaded development machine vary between runs; under
// the sanitizers memory and processor time are several times what an optimised build uses.

#include "BenchSupport.h"
#include "EngineFixture.h"
#include "TestPki.h"
#include "db/Database.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using vantorel::test::DeviceFolders;
using vantorel::test::eventually;
using vantorel::test::FakeTransport;
using vantorel::test::StandInAccount;
using vantorel::test::TestMessenger;
using Clock = std::chrono::steady_clock;

constexpr const char* kInviteId = "inv-bench";
// How long an idle engine is watched.
constexpr auto kIdleWindow = std::chrono::seconds(5);
// After the start, the engine's first periodic work settles before the window opens.
constexpr auto kSettling = std::chrono::seconds(5);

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

std::chrono::microseconds processorTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& value) {
        return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// One device's folders and its account at a stand-in of its own.
class Device {
public:
    // Enrolled, with the content written into its main database.
    explicit Device(const std::string& content) {
        enrolmentServer.start();
        services.start();
        account = StandInAccount::install(enrolmentServer, services,
                                          {.inviteId = kInviteId, .keyOnServer = false});
        auto& messenger = start();
        const std::string url =
            enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=" + kInviteId;
        if (vantorel::test::enrolEngine(messenger, url).back() != 10) {
            throw std::runtime_error("the enrolment failed");
        }
        if (!content.empty()) {
            messenger.engine().getMainDatabase()->executeScript(content, true);
        }
        stop();
    }
    ~Device() {
        enrolmentServer.stop();
        services.stop();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // A new run of the program over the device's folders, once the application was told the
    // main database is open.
    TestMessenger& start() {
        messenger_ = std::make_unique<TestMessenger>(
            folders.setup(std::make_shared<FakeTransport>(), orgserver::TestPki::instance().file("ca.pem")));
        messenger_->start();
        if (!eventually([this] { return !messenger_->events->of<vantorel::DbOpenEvent>().empty(); })) {
            throw std::runtime_error("the main database did not open");
        }
        return *messenger_;
    }
    void stop() {
        messenger_->stop();
        messenger_.reset();
    }

private:
    DeviceFolders folders;
    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    orgserver::OrgServer services{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    StandInAccount account;
    std::unique_ptr<TestMessenger> messenger_;
};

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
    Device device(state.range(0) == 0 ? "" : kBusyAccount);
    for (auto _ : state) {
        const auto begin = Clock::now();
        device.start();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        device.stop();
    }
}

void BM_IdleEngine(benchmark::State& state) {
    vantorel::bench::quietLog();
    Device device(state.range(0) == 0 ? "" : kBusyAccount);
    const double before = residentMegabytes();
    double resident = 0;
    double cpuPercent = 0;
    for (auto _ : state) {
        device.start();
        std::this_thread::sleep_for(kSettling);
        const auto cpuBegin = processorTime();
        const auto begin = Clock::now();
        std::this_thread::sleep_for(kIdleWindow);
        const auto cpu = processorTime() - cpuBegin;
        const auto wall = Clock::now() - begin;
        resident = residentMegabytes();
        cpuPercent = 100.0 * std::chrono::duration<double>(cpu).count() / std::chrono::duration<double>(wall).count();
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
        device.stop();
    }
    state.counters["rss_MB"] = resident;
    state.counters["rss_added_by_start_MB"] = resident - before;
    state.counters["cpu_pct_of_core"] = cpuPercent;
    state.SetLabel("whole process; shared loaded machine");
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
