// The liblinphone transport's chat side between two members' cores, through the test
// registrar, the group-chat focus (a child process) and the stand-in's key and file servers,
// all on loopback:
// - a message's latency from the sender's send to the receiver's chat handler, in a group
//   room with LIME end-to-end encryption on and off;
// - a 5 MB attachment's upload (from the send to the sender's own "delivered") and download
//   (from the request to the last chunk at the receiver's chat handler), as throughput.

#include "AttachmentEndpoints.h"
#include "BenchSupport.h"
#include "ChatFocusProcess.h"
#include "ChatHandlerAnswers.h"
#include "ChatRecorder.h"
#include "LimeEndpoints.h"
#include "OrgServer.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "TestPki.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orgserver::AttachmentEndpoints;
using orgserver::LimeEndpoints;
using testing::Return;
using vantorel::test::participantOf;
using vantorel::test::SipCore;

constexpr auto kTimeout = 30s;
constexpr auto kSettleTimeout = 5s;
constexpr const char* kRoomId = "room";
constexpr std::size_t kAttachmentSize = 5 * 1024 * 1024;

// alice and bob in one group room of the focus, each core's room bound to kRoomId; with
// LIME the room is encrypted and both members' keys are known before it is used.
class ChatBench {
public:
    explicit ChatBench(bool lime) {
        server.start();
        files = AttachmentEndpoints::install(server);
        keys = LimeEndpoints::install(server, keyFolder.file("lime-server.sqlite"));
        focus.emplace(chatfocus::FocusSettings::of(registrar, focusFolder.file("")));
        const std::string limeUrl = lime ? server.url(LimeEndpoints::kPath) : std::string();
        for (const char* user : {"alice", "bob"}) {
            SipCore::Options options;
            options.extraConfig = "[misc]\naggregate_imdn=0\n";
            options.limeServerUrl = limeUrl;
            auto& core = cores.emplace_back(std::make_unique<SipCore>(registrar, user, options));
            answer(*core);
        }
        ready_ = std::all_of(cores.begin(), cores.end(), [](const auto& core) { return core->setUp(); });
        for (const auto& core : cores) {
            core->connect();
        }
        ready_ = ready_ && iterateUntil([this] { return alice().isOnline() && bob().isOnline(); });
        for (const auto& core : cores) {
            recorders.push_back(std::make_unique<vantorel::test::ChatRecorder>(core->transport->getCore()));
        }
        ready_ = ready_ && makeRoom(lime);
    }
    ~ChatBench() {
        // Both members leave: a room still open as its core stops is never freed by the SIP
        // stack (its objects keep each other), which the leak check would report.
        if (aliceRoom_ != nullptr) {
            LinphoneChatRoom* bobRoom = bobsRoom();
            alice().transport->unbindRoom(aliceRoom_);
            linphone_chat_room_leave(aliceRoom_);
            if (bobRoom != nullptr) {
                bob().transport->unbindRoom(bobRoom);
                linphone_chat_room_leave(bobRoom);
            }
            iterateUntil([this, bobRoom] {
                return linphone_chat_room_get_state(aliceRoom_) == LinphoneChatRoomStateTerminated &&
                       (bobRoom == nullptr || linphone_chat_room_get_state(bobRoom) == LinphoneChatRoomStateTerminated);
            });
        }
        // liblime leaks the core when a request of it is still open as the core stops.
        iterateUntil([this] { return keys->taken() == keys->answered(); });
        recorders.clear();
        cores.clear();
        focus.reset();
        server.stop();
    }
    ChatBench(const ChatBench&) = delete;
    ChatBench& operator=(const ChatBench&) = delete;

    bool ready() const { return ready_; }
    SipCore& alice() { return *cores[0]; }
    SipCore& bob() { return *cores[1]; }
    bool iterateUntil(const std::function<bool()>& condition) {
        return vantorel::test::iterateAllUntil({&alice(), &bob()}, condition, kTimeout);
    }

    // Declared first, so that they go last.
    vantorel::bench::TempFolder keyFolder;
    vantorel::bench::TempFolder focusFolder;
    sipregistrar::SipRegistrar registrar{
        {{"alice", vantorel::test::kAlicePassword}, {"bob", vantorel::test::kBobPassword}},
        sipregistrar::SipRegistrar::Options{.chatFocus = true}};
    orgserver::OrgServer server{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<AttachmentEndpoints> files;
    std::shared_ptr<LimeEndpoints> keys;
    std::optional<chatfocus::ChatFocusProcess> focus;
    std::vector<std::unique_ptr<SipCore>> cores;
    // One per core, in the same order: they tell when a member has joined the room.
    std::vector<std::unique_ptr<vantorel::test::ChatRecorder>> recorders;

private:
    void answer(SipCore& core) {
        ON_CALL(*core.chat, getParticipantFromSip(testing::_, testing::_, testing::_))
            .WillByDefault([](std::string sipId, std::string, std::string) { return participantOf(sipId); });
        ON_CALL(*core.chat, getRoomIdByServerRoomId(testing::_)).WillByDefault(Return(kRoomId));
        ON_CALL(*core.chat, isSendDeliveredImdn()).WillByDefault(Return(true));
        ON_CALL(*core.chat, getAttachmentUploadUrl())
            .WillByDefault(Return(server.url(AttachmentEndpoints::kUploadPath)));
    }
    // The room of the bob's core with the address of alice's room; null while there is none.
    LinphoneChatRoom* bobsRoom() {
        const LinphoneAddress* address = linphone_chat_room_get_peer_address(aliceRoom_);
        for (const bctbx_list_t* it = linphone_core_get_chat_rooms(bob().transport->getCore()); it != nullptr;
             it = bctbx_list_next(it)) {
            auto* room = static_cast<LinphoneChatRoom*>(bctbx_list_get_data(it));
            if (address != nullptr &&
                linphone_address_weak_equal(linphone_chat_room_get_peer_address(room), address) &&
                linphone_chat_room_get_state(room) == LinphoneChatRoomStateCreated) {
                return room;
            }
        }
        return nullptr;
    }
    bool makeRoom(bool lime) {
        aliceRoom_ = alice().createGroupRoom("Bench", {bob().sipId()}, lime);
        // A message sent before both members have joined is not stored, and with LIME has no
        // member devices to be encrypted for.
        if (aliceRoom_ == nullptr || !iterateUntil([this] {
                return linphone_chat_room_get_state(aliceRoom_) == LinphoneChatRoomStateCreated &&
                       recorders[0]->hasJoined(aliceRoom_) && bobsRoom() != nullptr &&
                       recorders[1]->hasJoined(bobsRoom());
            })) {
            return false;
        }
        // Both have joined already: the bindings made now are told so.
        for (auto [core, room] : {std::pair{&alice(), aliceRoom_}, std::pair{&bob(), bobsRoom()}}) {
            core->transport->bindRoom(room, kRoomId);
            core->transport->setRoomJoinedFlag(room);
            core->transport->addChatRoomCallbacks(room);
        }
        return !lime || iterateUntil([this] { return alice().transport->checkLimeKeys(kRoomId, 0); });
    }

    bool ready_ = false;
    LinphoneChatRoom* aliceRoom_ = nullptr;
};

// The middle and the worst of the times, in milliseconds.
void reportTimes(benchmark::State& state, std::vector<double> milliseconds) {
    if (milliseconds.empty()) {
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_MessageLatencyThroughTheFocus(benchmark::State& state) {
    vantorel::bench::quietLog();
    ChatBench chat(state.range(0) != 0);
    if (!chat.ready()) {
        state.SkipWithError("the room was not set up");
        return;
    }
    std::atomic<int> received{0};
    ON_CALL(*chat.bob().chat, onMessageReceived).WillByDefault([&] { ++received; });
    std::atomic<int> accepted{0};
    ON_CALL(*chat.alice().chat, onMessageDelivered).WillByDefault([&] { ++accepted; });
    std::atomic<int> receipts{0};
    ON_CALL(*chat.alice().chat, onMessageDeliveredTo).WillByDefault([&] { ++receipts; });
    std::vector<double> latencies;
    int sent = 0;
    for (auto _ : state) {
        ++sent;
        const auto start = std::chrono::steady_clock::now();
        chat.alice().transport->sendMessageInRoom(
            kRoomId, {.messageId = "m-" + std::to_string(sent), .text = "message " + std::to_string(sent)});
        if (!chat.iterateUntil([&] { return received == sent; })) {
            state.SkipWithError("the message did not arrive");
            break;
        }
        latencies.push_back(millisecondsSince(start));
        // The message's own traffic after its arrival (the focus's answer to alice, bob's
        // delivery receipt on its way back) is left to finish before the next message, so
        // that each one is timed on a quiet path, as a user's message mostly is.
        // A receipt that never comes only leaves the next message a busier path.
        state.PauseTiming();
        vantorel::test::iterateAllUntil(
            {&chat.alice(), &chat.bob()}, [&] { return accepted >= sent && receipts >= sent; }, kSettleTimeout);
        state.ResumeTiming();
    }
    reportTimes(state, latencies);
    state.SetLabel(state.range(0) != 0 ? "encrypted; goal p50 within 2x of lime:0" : "reference without encryption");
}
BENCHMARK(BM_MessageLatencyThroughTheFocus)
    ->ArgName("lime")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(20));

vantorel::SecureBytes randomBytes(std::size_t size) {
    std::mt19937 generator(5);
    vantorel::SecureBytes bytes(size);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<unsigned char>(generator()); });
    return bytes;
}

double megabytesPerSecond(std::size_t bytes, double milliseconds) {
    return milliseconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / (milliseconds / 1000.0) : 0;
}

// With LIME the SIP stack also encrypts the file for the room, as the engine's rooms are.
void BM_AttachmentThroughTheFileServer(benchmark::State& state) {
    vantorel::bench::quietLog();
    ChatBench chat(state.range(0) != 0);
    if (!chat.ready()) {
        state.SkipWithError("the room was not set up");
        return;
    }
    const vantorel::SecureBytes content = randomBytes(kAttachmentSize);
    ON_CALL(*chat.alice().chat, readAttachmentChunk(testing::_, testing::_, testing::_))
        .WillByDefault([&](std::string, uint64_t offset, uint64_t size) {
            const uint64_t end = std::min<uint64_t>(offset + size, content.size());
            return vantorel::SecureBytes(content.begin() + static_cast<long>(offset),
                                         content.begin() + static_cast<long>(end));
        });
    std::atomic<int> delivered{0};
    ON_CALL(*chat.alice().chat, onMessageDelivered).WillByDefault([&] { ++delivered; });
    std::string globalId;
    ON_CALL(*chat.bob().chat, onMessageReceived)
        .WillByDefault(
            [&](auto, auto, auto, auto, auto, auto, std::string id, auto, auto, auto) { globalId = id; });
    std::size_t downloaded = 0;
    bool ended = false;
    ON_CALL(*chat.bob().chat, onAttachmentDownloaded(testing::_, testing::_, testing::_, testing::_))
        .WillByDefault([&](std::string, vantorel::SecureBytes chunk, std::string, std::string) {
            ended = chunk.empty();
            downloaded += chunk.size();
        });
    std::vector<double> up;
    std::vector<double> down;
    int sent = 0;
    for (auto _ : state) {
        ++sent;
        const std::string attachmentId = "att-" + std::to_string(sent);
        globalId.clear();
        auto start = std::chrono::steady_clock::now();
        chat.alice().transport->sendMessageInRoom(
            kRoomId,
            {.messageId = "m-" + std::to_string(sent),
             .text = "the file",
             .attachments = {{attachmentId, "file.bin", "application", "octet-stream", content.size()}},
             .hasAnyAttachment = true});
        if (!chat.iterateUntil([&] { return delivered == sent; })) {
            state.SkipWithError("the attachment was not uploaded");
            break;
        }
        up.push_back(millisecondsSince(start));
        if (!chat.iterateUntil([&] { return !globalId.empty(); })) {
            state.SkipWithError("the message did not arrive");
            break;
        }
        downloaded = 0;
        ended = false;
        start = std::chrono::steady_clock::now();
        if (!chat.bob().transport->downloadAttachment("d-" + std::to_string(sent), kRoomId, globalId,
                                                      attachmentId) ||
            !chat.iterateUntil([&] { return ended; }) || downloaded != content.size()) {
            state.SkipWithError("the attachment was not downloaded whole");
            break;
        }
        down.push_back(millisecondsSince(start));
    }
    if (up.empty() || down.empty()) {
        return;
    }
    std::sort(up.begin(), up.end());
    std::sort(down.begin(), down.end());
    state.counters["up_p50_ms"] = up[up.size() / 2];
    state.counters["down_p50_ms"] = down[down.size() / 2];
    state.counters["up_MB_per_s"] = megabytesPerSecond(content.size(), up[up.size() / 2]);
    state.counters["down_MB_per_s"] = megabytesPerSecond(content.size(), down[down.size() / 2]);
    state.SetLabel(state.range(0) != 0 ? "encrypted room; goal: up and down >= 100 MB/s each"
                                       : "reference without encryption of the file");
}
BENCHMARK(BM_AttachmentThroughTheFileServer)
    ->ArgName("lime")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(5));

} // namespace
