// Chat between two engines, each enrolled at a stand-in of its own with the real SIP
// transport, through the test registrar, the group-chat focus (a child process) and the
// stand-in's key server, all on loopback: what a user's message costs from the application's
// send on one engine to the application's MessageReceived on the other.
// - latency of one message at a time, with end-to-end encryption on;
// - messages per second, a burst sent at once and counted until the last arrives;
// - attachments of 5 and 50 MB through the stand-in's file server: MB/s of alice's upload
//   (send to her engine's last upload progress) and of bob's download (his engine's
//   MessageReceived to its AttachmentDownloadUpdate), each file encrypted by the engine's
//   cipher at rest and by the SIP stack for the file server; the label names the goal, and
//   the CPU seconds per 100 MB of each busy thread (both engines run in this process) show
//   where the time goes.
// The engine's transport makes only encrypted rooms: the reference without encryption is the
// transport's own path in bench_ChatTransport (BM_MessageLatencyThroughTheFocus/lime:0).

#include "AttachmentEndpoints.h"
#include "BenchSupport.h"
#include "ChatFocusProcess.h"
#include "EngineFixture.h"
#include "LimeEndpoints.h"
#include "OrgServer.h"
#include "TestPki.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "misc/FileUtils.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vantorel::test::SipDevice;

constexpr auto kTimeout = 60s;
constexpr int kBurst = 20;

// Polls until the condition holds; false when it did not within the time.
template <class Condition> bool waitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// alice's and bob's engines, registered, with a room of alice's that bob is in; its first
// message has gone through (the room made by the focus, joined by both, the keys fetched).
class EngineChat {
public:
    EngineChat() {
        keyServer.start();
        keys = orgserver::LimeEndpoints::install(keyServer, keyFolder.file("lime-server.sqlite"));
        fileServer.start();
        files = orgserver::AttachmentEndpoints::install(fileServer);
        focus.emplace(chatfocus::FocusSettings::of(registrar, focusFolder.file("")));
        const std::string limeUrl = keyServer.url(orgserver::LimeEndpoints::kPath);
        for (const char* user : {"alice", "bob"}) {
            auto& device = devices.emplace_back(std::make_unique<SipDevice>(
                registrar, user, std::string(user) + "-password", std::string(user, 1), limeUrl,
                std::vector<std::string>{"MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"},
                fileServer.url(orgserver::AttachmentEndpoints::kUploadPath)));
            const std::vector<int> states = device->startAndEnrol();
            ready_ = ready_ && !states.empty() && states.back() == 10;
        }
        ready_ =
            ready_ && waitFor([this] { return alice().isConnected() && bob().isConnected(); }) && makeRoom();
    }
    ~EngineChat() {
        for (const auto& device : devices) {
            device->leaveOpenRooms();
        }
        waitFor([this] {
            return std::none_of(devices.begin(), devices.end(),
                                [](const auto& device) { return device->isLeavingRooms(); });
        });
        // liblime leaks the core when a request of it is still open as the core stops.
        waitFor([this] { return keys->taken() == keys->answered(); });
        devices.clear();
        focus.reset();
        keyServer.stop();
        fileServer.stop();
    }
    EngineChat(const EngineChat&) = delete;
    EngineChat& operator=(const EngineChat&) = delete;

    bool ready() const { return ready_; }
    SipDevice& alice() { return *devices[0]; }
    SipDevice& bob() { return *devices[1]; }
    std::size_t received() { return bob().events().of<vantorel::MessageReceived>().size(); }
    std::size_t delivered() { return alice().events().of<vantorel::MessageDelivered>().size(); }
    void send(const std::string& text) {
        alice().engine().sendMessage(
            room, std::make_shared<vantorel::MessageNormal>(text, alice().engine().shared_from_this()),
            [](vantorel::EventPtr) {});
    }
    void sendFile(const std::string& path) {
        vantorel::MessengerImpl& engine = alice().engine();
        const auto message = std::make_shared<vantorel::MessageNormal>("a file", engine.shared_from_this());
        message->addAttachment(
            std::make_shared<vantorel::Attachment>(path, "application", "octet-stream", engine.shared_from_this()));
        engine.sendMessage(room, message, [](vantorel::EventPtr) {});
    }

    // Declared first, so that they go last.
    vantorel::bench::TempFolder keyFolder;
    vantorel::bench::TempFolder focusFolder;
    sipregistrar::SipRegistrar registrar{
        {{"alice", "alice-password"}, {"bob", "bob-password"}},
        sipregistrar::SipRegistrar::Options{.chatFocus = true, .namedDomain = true}};
    orgserver::OrgServer keyServer{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<orgserver::LimeEndpoints> keys;
    orgserver::OrgServer fileServer{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<orgserver::AttachmentEndpoints> files;
    std::optional<chatfocus::ChatFocusProcess> focus;
    std::vector<std::unique_ptr<SipDevice>> devices;
    std::shared_ptr<vantorel::Room> room;

private:
    bool makeRoom() {
        vantorel::MessengerImpl& engine = alice().engine();
        const std::string bobId = "bob@" + registrar.domain().substr(std::string("vrmq.").size());
        if (!waitFor([&] { return engine.getParticipantFromUserId(bobId) != nullptr; })) {
            return false;
        }
        const auto created = engine.createRoom(true, "");
        engine.getMainDatabase()->addUserToRoom(bobId, created->getRoomId(), 0);
        room = std::make_shared<vantorel::Room>(created->getRoomId(), engine.getMainDatabase(),
                                                engine.shared_from_this());
        send("first");
        return waitFor([this] { return received() == 1; });
    }

    bool ready_ = true;
};

void BM_EngineMessageLatency(benchmark::State& state) {
    vantorel::bench::quietLog();
    EngineChat chat;
    if (!chat.ready()) {
        state.SkipWithError("the engines' room was not set up");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const std::size_t before = chat.received();
        const std::size_t delivered = chat.delivered();
        const auto start = std::chrono::steady_clock::now();
        chat.send("message " + std::to_string(latencies.size()));
        if (!waitFor([&] { return chat.received() > before; })) {
            state.SkipWithError("the message did not arrive");
            break;
        }
        latencies.push_back(millisecondsSince(start));
        // alice's engine takes the server's delivery report after bob has the message: it is
        // left to finish before the next message, so that each one is timed on a quiet path.
        state.PauseTiming();
        const bool settled = waitFor([&] { return chat.delivered() > delivered; });
        state.ResumeTiming();
        if (!settled) {
            state.SkipWithError("the message was not reported delivered");
            break;
        }
    }
    if (latencies.empty()) {
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
    state.SetLabel("encrypted; goal p50 <= 50 ms, reference without encryption: bench_ChatTransport lime:0");
}
BENCHMARK(BM_EngineMessageLatency)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(20));

void BM_EngineMessagesPerSecond(benchmark::State& state) {
    vantorel::bench::quietLog();
    EngineChat chat;
    if (!chat.ready()) {
        state.SkipWithError("the engines' room was not set up");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const std::size_t before = chat.received();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBurst; ++i) {
            chat.send("burst " + std::to_string(i));
        }
        if (!waitFor([&] { return chat.received() >= before + kBurst; })) {
            state.SkipWithError("the burst did not arrive whole");
            break;
        }
        seconds += millisecondsSince(start) / 1000.0;
    }
    state.counters["messages_per_s"] =
        seconds > 0 ? static_cast<double>(kBurst) * static_cast<double>(state.iterations()) / seconds : 0;
}
BENCHMARK(BM_EngineMessagesPerSecond)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(3));

// The first time each of the conditions held, polled together: none is seen late for
// waiting on another.
template <std::size_t N>
bool timesOf(const std::array<std::function<bool()>, N>& conditions,
             std::array<std::chrono::steady_clock::time_point, N>& times) {
    std::array<bool, N> seen{};
    return waitFor([&] {
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && conditions[i]()) {
                seen[i] = true;
                times[i] = std::chrono::steady_clock::now();
            }
        }
        return std::all_of(seen.begin(), seen.end(), [](bool held) { return held; });
    });
}

// Argument: the file's size in MB.
void BM_EngineAttachment(benchmark::State& state) {
    vantorel::bench::quietLog();
    EngineChat chat;
    if (!chat.ready()) {
        state.SkipWithError("the engines' room was not set up");
        return;
    }
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * 1000 * 1000;
    std::string content(size, '\0');
    std::mt19937 generator(7);
    std::generate(content.begin(), content.end(), [&] { return static_cast<char>(generator()); });
    vantorel::bench::TempFolder picked;
    const std::string path = picked.file("file.bin");
    vantorel::FileUtils::writeFile(path, content);

    double upSeconds = 0;
    double downSeconds = 0;
    const auto cpuBefore = vantorel::bench::threadCpuSeconds();
    for (auto _ : state) {
        const std::size_t uploads = chat.alice().events().of<vantorel::AttachmentProgressUpdate>().size();
        const std::size_t received = chat.received();
        const std::size_t downloads = chat.bob().events().of<vantorel::AttachmentDownloadUpdate>().size();
        const auto uploaded = [&] {
            const auto updates = chat.alice().events().of<vantorel::AttachmentProgressUpdate>();
            return std::any_of(updates.begin() + static_cast<std::ptrdiff_t>(uploads), updates.end(),
                               [](const auto& update) { return update->getProgress() >= 100; });
        };
        std::array<std::chrono::steady_clock::time_point, 3> times;
        const auto start = std::chrono::steady_clock::now();
        chat.sendFile(path);
        if (!timesOf<3>({uploaded, [&] { return chat.received() > received; },
                         [&] {
                             return chat.bob().events().of<vantorel::AttachmentDownloadUpdate>().size() > downloads;
                         }},
                        times)) {
            state.SkipWithError("the file did not arrive");
            break;
        }
        if (!chat.bob().events().of<vantorel::AttachmentDownloadUpdate>().back()->getSuccess()) {
            state.SkipWithError("the download failed");
            break;
        }
        upSeconds += std::chrono::duration<double>(times[0] - start).count();
        downSeconds += std::chrono::duration<double>(times[2] - times[1]).count();
    }
    const double megabytes = static_cast<double>(size) / 1e6 * static_cast<double>(state.iterations());
    state.counters["up_MB_per_s"] = upSeconds > 0 ? megabytes / upSeconds : 0;
    state.counters["down_MB_per_s"] = downSeconds > 0 ? megabytes / downSeconds : 0;
    // Each file went up once and down once: alice's core thread carries the upload, bob's
    // core thread and his attachment writer the download.
    vantorel::bench::countThreadCpu(state, cpuBefore, megabytes);
    state.SetLabel("goal: up and down >= 100 MB/s each");
}
// The brief run sends only the small file.
BENCHMARK(BM_EngineAttachment)
    ->Apply([](benchmark::internal::Benchmark* sizes) {
        sizes->Arg(5);
        if (!vantorel::bench::briefRun()) {
            sizes->Arg(50);
        }
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(2));

} // namespace
