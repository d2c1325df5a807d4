// A message between two engines over SIP with a restart of the sender on its way: it reaches
// the member once, and the sender's copy ends delivered.

#include "ChildProcess.h"
#include "SipChatFixture.h"
#include "TestPki.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "misc/FileUtils.h"
#include "misc/linphoneMutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace vantorel::test {
namespace {

// A device's engine in the program tavimo-sending-device (tests/support/programs), over the
// folders of the device, whose own engine has stopped; the program's standard output is read
// line by line, its standard error goes to a log file.
class SendingDeviceProgram {
public:
    SendingDeviceProgram(const SipDevice& device, const std::string& nameServer, const std::string& roomId,
                         const std::string& text, const std::string& file, const std::string& logPath)
        : logPath_(logPath), output_(openPipe()),
          process_(sipregistrar::ChildProcess::Options{
              .arguments = {TAVIMO_SENDING_DEVICE, device.folders.storage.path(), device.folders.temp.path(),
                            orgserver::TestPki::instance().file("ca.pem"), nameServer, roomId, text, file},
              .logPath = logPath,
              .outputDescriptor = output_[1]}) {
        close(output_[1]);
    }
    ~SendingDeviceProgram() { close(output_[0]); }
    SendingDeviceProgram(const SendingDeviceProgram&) = delete;
    SendingDeviceProgram& operator=(const SendingDeviceProgram&) = delete;

    // The rest of the next line that begins with the prefix (lines before it are passed
    // over); none when the program ends or writes none in the time given.
    std::optional<std::string> awaitLine(const std::string& prefix) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line.starts_with(prefix)) {
                    return line.substr(prefix.size());
                }
            }
            if (!readMore(deadline)) {
                return std::nullopt;
            }
        }
    }
    // Ends the program at once, as a crash would: nothing of it runs any more.
    void kill() {
        ::kill(process_.pid(), SIGKILL);
        EXPECT_TRUE(eventually([this] { return process_.hasExited(); })) << "the killed program did not end";
    }
    std::string log() const {
        std::ifstream in(logPath_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    static std::array<int, 2> openPipe() {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("Cannot make a pipe for the sending device");
        }
        return ends;
    }
    bool readMore(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{output_[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        std::array<char, 256> buffer{};
        const ssize_t got = read(output_[0], buffer.data(), buffer.size());
        if (got <= 0) {
            return false;
        }
        pending_.append(buffer.data(), static_cast<std::size_t>(got));
        return true;
    }

    std::string logPath_;
    std::array<int, 2> output_;
    sipregistrar::ChildProcess process_;
    std::string pending_;
};

class SipChatRestart : public SipChatFileFixture {
protected:
    // Alice and Bob in a room of Alice's that has carried one message already: the room is
    // made, both have joined and have each other's keys.
    void SetUp() override {
        SipChatFileFixture::SetUp();
        const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
        alice = devices[0];
        bob = devices[1];
        room = newRoom(*alice, {"bob"});
        send("the room's first");
        ASSERT_TRUE(eventuallyOverSip([&] { return received("the room's first") == 1; })) << chatLog();
        ASSERT_TRUE(eventually([&] { return !alice->events().of<MessageDelivered>().empty(); })) << chatLog();
    }

    std::shared_ptr<MessageNormal> send(const std::string& text) {
        auto message = std::make_shared<MessageNormal>(text, alice->engine().shared_from_this());
        alice->engine().sendMessage(room, message, [](EventPtr) {});
        return message;
    }
    // How many messages with the text Bob's application was told of.
    std::size_t received(const std::string& text) const {
        const auto all = bob->events().of<MessageReceived>();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& event) {
            return event->getMessage()->getMessageText() == text;
        }));
    }
    // The message's status in Alice's database; -1 when it is not stored.
    int statusAtAlice(const std::string& messageId) const {
        const DatabaseResult rows = alice->engine().getMainDatabase()->getMessage(messageId);
        return rows.empty() ? -1 : static_cast<int>(rows.front().getInt("status"));
    }
    // Bob gets a later message, so that a second copy of an earlier one would have come by
    // then; the earlier one came once.
    void expectOnceWithLaterMessage(const std::string& text) {
        send("a later one");
        ASSERT_TRUE(eventuallyOverSip([&] { return received("a later one") == 1; })) << chatLog();
        EXPECT_EQ(received(text), 1u);
        EXPECT_TRUE(alice->events().of<MessageDeliveryFailed>().empty());
    }
    std::string chatLog() const { return logLinesAbout({"essage", "oom", "Resend", "resend"}); }

    SipDevice* alice = nullptr;
    SipDevice* bob = nullptr;
    std::shared_ptr<Room> room;
};

// The message is with the SIP stack, unanswered (the focus holds still), when Alice's engine
// stops: the stop ends its transaction, which is no failure of the message. The next engine
// sends it again, and Bob gets it once.
TEST_F(SipChatRestart, AMessageOnItsWayAtTheStopIsDeliveredOnceAfterTheRestart) {
    focus->freeze();
    const auto message = send("on its way");
    const bool handedOver = eventually([&] { return statusAtAlice(message->getMessageId()) == ChatMessageStatusSent; });
    alice->stopEngine();
    focus->thaw();
    ASSERT_TRUE(handedOver) << chatLog();

    ASSERT_TRUE(alice->startAgain()) << registrar.output();
    EXPECT_TRUE(eventuallyOverSip([&] { return statusAtAlice(message->getMessageId()) == ChatMessageStatusDelivered; }))
        << chatLog();
    ASSERT_TRUE(eventuallyOverSip([&] { return received("on its way") >= 1; })) << chatLog();
    expectOnceWithLaterMessage("on its way");
}

// The message is still in the engine's queue when the stop begins: the core thread is held
// (the test holds the SIP library's lock, which its every turn takes) until the stop has
// begun. The stop stores it for sending rather than dropping it, and the next engine sends it.
TEST_F(SipChatRestart, AMessageStillQueuedAtTheStopIsSentAfterTheRestart) {
    std::unique_lock sip(linphoneMutex);
    const auto message = send("queued at the stop");
    alice->keepOpenRooms();
    std::thread stopping([this] { alice->messenger->stop(); });
    const bool stopBegun = eventually([&] { return !logLinesAbout({"CoreThread::stop 1"}).empty(); });
    sip.unlock();
    stopping.join();
    alice->messenger.reset();
    ASSERT_TRUE(stopBegun) << "the core thread's stop did not begin";

    ASSERT_TRUE(alice->startAgain()) << registrar.output();
    EXPECT_TRUE(eventuallyOverSip([&] { return statusAtAlice(message->getMessageId()) == ChatMessageStatusDelivered; }))
        << chatLog();
    ASSERT_TRUE(eventuallyOverSip([&] { return received("queued at the stop") >= 1; })) << chatLog();
    expectOnceWithLaterMessage("queued at the stop");
}

// Alice's engine runs in a program of its own, which is killed while the file of its message
// is on its way to the file server (which holds it): the SIP stack's stored record of the
// message stays "file transfer in progress", and no member has the message. The next engine
// sends it again, its file with it; Bob gets it once, and Alice's copy ends delivered.
TEST_F(SipChatRestart, AFileMessageWhoseUploadAKillCutShortIsDeliveredOnceAfterTheRestart) {
    alice->stopEngine();
    TempDir programFolder;
    const std::string file = programFolder.file("notes.bin");
    ASSERT_TRUE(FileUtils::writeFile(file, std::string(64 * 1024, 'n')));
    files->holdUploads();
    std::optional<std::string> messageId;
    {
        SendingDeviceProgram sender(*alice, registrar.nameServer(), room->getRoomId(), "cut short", file,
                                    programFolder.file("sender.log"));
        messageId = sender.awaitLine("sending ");
        const bool held = messageId && files->awaitHeldUpload(std::chrono::seconds(120));
        sender.kill();
        files->releaseUploads();
        ASSERT_TRUE(held) << sender.log();
    }

    ASSERT_TRUE(alice->startAgain()) << registrar.output();
    EXPECT_TRUE(eventuallyOverSip([&] { return statusAtAlice(*messageId) == ChatMessageStatusDelivered; }))
        << chatLog();
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob->events().of<AttachmentDownloadUpdate>().empty(); }))
        << chatLog();
    EXPECT_TRUE(bob->events().of<AttachmentDownloadUpdate>().front()->getSuccess());
    expectOnceWithLaterMessage("cut short");
}

} // namespace
} // namespace vantorel::test
