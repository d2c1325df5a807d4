// A message between two engines over SIP with a restart of the sender on its way: it reaches
// the member once, and the sender's copy ends delivered.

#include "SipChatFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "misc/linphoneMutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace vantorel::test {
namespace {

class SipChatRestart : public SipChatFixture {
protected:
    // Alice and Bob in a room of Alice's that has carried one message already: the room is
    // made, both have joined and have each other's keys.
    void SetUp() override {
        SipChatFixture::SetUp();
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
    int statusAtAlice(const MessageNormal& message) const {
        const DatabaseResult rows = alice->engine().getMainDatabase()->getMessage(message.getMessageId());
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
    const bool handedOver = eventually([&] { return statusAtAlice(*message) == ChatMessageStatusSent; });
    alice->stopEngine();
    focus->thaw();
    ASSERT_TRUE(handedOver) << chatLog();

    ASSERT_TRUE(alice->startAgain()) << registrar.output();
    EXPECT_TRUE(eventuallyOverSip([&] { return statusAtAlice(*message) == ChatMessageStatusDelivered; }))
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
    EXPECT_TRUE(eventuallyOverSip([&] { return statusAtAlice(*message) == ChatMessageStatusDelivered; }))
        << chatLog();
    ASSERT_TRUE(eventuallyOverSip([&] { return received("queued at the stop") >= 1; })) << chatLog();
    expectOnceWithLaterMessage("queued at the stop");
}

} // namespace
} // namespace vantorel::test
