// Responses and notifications travel through the real output thread: a response reaches the
// completion callback of the request it was made from, a notification reaches the
// application's listener, and in both cases the receiver finds the class and its fields by
// the type id, as the application does.

#include "Handles.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ConnectionEvents.h"
#include "messenger/requests/MigrationRequests.h"
#include "threads/OutputThread.h"

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::handle;
using test::patience;

class EventDeliveryTest : public testing::Test {
protected:
    // Each notification fetches one event, as the application does.
    void SetUp() override {
        // The thread takes the engine by address, so the engine must outlive it.
        output = std::make_unique<OutputThread>(&engine, "-events");
        // The lambda dereferences output when it runs, so the thread object is created first, and
        // the hook is in place before a test sends its first event. Fetching inside the hook hands
        // the event straight to the waiting test through the promise.
        engine.onNotify = [this] { received.set_value(output->getEvent()); };
    }
    // Stopping happens here and not in a destructor, while the engine, the promise and the hook
    // that uses them still exist. GoogleTest also runs TearDown after a failed ASSERT in the test
    // body.
    void TearDown() override { output->stop(); }

    // Posts the response made from the request and returns what the request's callback got.
    EventPtr answer(const RequestPtr& request,
                    const std::function<EventPtr(const RequestPtr&)>& makeResponse) {
        // The promise is shared with the callback, so a response that arrives after the wait below
        // has given up still finds a live promise to set.
        auto delivered = std::make_shared<std::promise<EventPtr>>();
        // The callback has to be set before the response is sent; otherwise the event would go to
        // the listener and this promise would stay unset.
        request->setCallback([delivered](EventPtr event) { delivered->set_value(std::move(event)); });
        const auto response = makeResponse(request);
        output->sendEvent(response);
        auto future = delivered->get_future();
        // A bounded wait turns a lost event into a test failure instead of a hang.
        if (future.wait_for(patience) != std::future_status::ready) {
            // ASSERT macros need a function returning void, so the failure is recorded here and
            // null is returned. Callers therefore check for null before they touch the event.
            ADD_FAILURE() << "the response never reached the callback";
            return nullptr;
        }
        const auto event = future.get();
        // Shared pointers compare by address, so this demands the very object that was sent, not
        // an equal copy.
        EXPECT_EQ(event, response);
        return event;
    }

    // Declaration order matters: the engine is built on the journal and the output thread on the
    // engine, and members are destroyed in reverse, so each one goes before what it refers to.
    test::Journal journal;
    test::TestEngine engine{journal};
    std::unique_ptr<OutputThread> output;
    // A promise accepts one value, and a second set_value throws. The fixture is built anew for
    // each test, so a test may let at most one event reach the listener.
    std::promise<EventPtr> received;
};

TEST_F(EventDeliveryTest, CallResponseReachesItsCallbackIntact) {
    // The mode override is deliberately not assigned here; the check near the end expects its
    // default, TunnelModeNoOverride, to arrive as such.
    TunnelSettings settings;
    settings.host = "tunnel.example.org";
    settings.port = 8443;
    settings.dualMode = true;
    settings.host2 = "tunnel2.example.org";
    settings.mode = TunnelAuto;
    settings.sipOverride = TunnelSipEnabledOverride;
    const auto request = std::make_shared<GetTunnelSettingsReq>();

    const auto event = answer(
        request, [&](const RequestPtr& r) { return std::make_shared<GetTunnelSettingsResp>(r, settings); });
    ASSERT_NE(event, nullptr);
    // static_pointer_cast checks nothing at run time, so the type id must be asserted first; a
    // mismatch ends the test before the cast.
    ASSERT_EQ(event->getType(), CommonHeaderType::GET_TUNNEL_SETTINGS);
    EXPECT_EQ(event->getRequestId(), request->getRequestId());
    const auto carried = std::static_pointer_cast<GetTunnelSettingsResp>(event)->getSettings();
    EXPECT_EQ(carried.host, "tunnel.example.org");
    EXPECT_EQ(carried.port, 8443);
    EXPECT_TRUE(carried.dualMode);
    EXPECT_EQ(carried.host2, "tunnel2.example.org");
    EXPECT_EQ(carried.mode, TunnelAuto);
    EXPECT_EQ(carried.modeOverride, TunnelModeNoOverride);
    EXPECT_EQ(carried.sipOverride, TunnelSipEnabledOverride);
}

TEST_F(EventDeliveryTest, ChatRefusalReachesItsCallbackWithRoomAndReason) {
    const auto room = handle<Room>();
    const auto request = std::make_shared<RoomSendMessageReq>(room, handle<MessageNormal>());

    const auto event = answer(request, [&](const RequestPtr& r) {
        // Building the response from a text instead of a result is what makes it a refusal:
        // getSuccess() is then false and getError() returns that text.
        return std::make_shared<RoomSendMessageResp>(r, room, "Message is empty");
    });
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->getType(), CommonHeaderType::ROOM_SEND_MESSAGE);
    const auto response = std::static_pointer_cast<RoomSendMessageResp>(event);
    EXPECT_FALSE(response->getSuccess());
    EXPECT_EQ(response->getError(), "Message is empty");
    EXPECT_EQ(response->getRoom(), room);
}

TEST_F(EventDeliveryTest, EveryProvisioningStepReachesTheSameCallbackInOrder) {
    const auto request = std::make_shared<ProvisioningReq>("https://p.example/activate");
    std::vector<std::string> texts;
    auto done = std::make_shared<std::promise<void>>();
    // The callback fills texts before it fulfils the promise, and the test reads texts only after
    // its wait succeeds, so the promise orders the two threads and no lock is needed.
    request->setCallback([&texts, done](EventPtr event) {
        // Inside the lambda a failed ASSERT leaves only the lambda. That step is then missing from
        // texts, and if it was the last one the wait below times out.
        ASSERT_EQ(event->getType(), CommonHeaderType::PROVISIONING);
        const auto step = std::static_pointer_cast<ProvisioningResp>(event);
        texts.push_back(step->getStateText());
        // State 10 is the last one sent, and only it fulfils the promise, because a second
        // set_value would throw.
        if (step->getState() == 10) {
            done->set_value();
        }
    });
    // Four responses share one request, so the callback has to survive the first delivery. States
    // 1, 2, 3 and 10 must give the four texts below in that order.
    for (const int32_t state : {1, 2, 3, 10}) {
        output->sendEvent(std::make_shared<ProvisioningResp>(request, state));
    }
    ASSERT_EQ(done->get_future().wait_for(patience), std::future_status::ready);
    EXPECT_EQ(texts, (std::vector<std::string>{"Provisioning start", "Private key start", "Private key done",
                                               "Provisioning all done"}));
}

TEST_F(EventDeliveryTest, ResponseToARequestWithoutCallbackReachesTheListener) {
    const auto request = std::make_shared<GetMigrationDevicesReq>();
    const auto devices =
        GetMigrationDevicesResp::Devices{handle<MigrationDevice>(), handle<MigrationDevice>()};
    // No callback was set on this request, so the response takes the notification route: the
    // engine's hook runs and fetches it with getEvent().
    output->sendEvent(std::make_shared<GetMigrationDevicesResp>(request, devices));

    // Taking the future after sending is fine, since a value set earlier stays in the promise's
    // shared state.
    auto future = received.get_future();
    ASSERT_EQ(future.wait_for(patience), std::future_status::ready);
    const auto event = future.get();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->getType(), CommonHeaderType::GET_MIGRATION_DEVICES);
    EXPECT_EQ(event->getRequestId(), request->getRequestId());
    const auto response = std::static_pointer_cast<GetMigrationDevicesResp>(event);
    EXPECT_TRUE(response->getSuccess());
    EXPECT_EQ(response->getDevices(), devices);
}

TEST_F(EventDeliveryTest, NotificationReachesTheListener) {
    const auto message = handle<Message>();
    const auto bob = handle<Participant>();
    const auto room = handle<Room>();
    // The time is larger than 32 bits can hold, so a narrowing anywhere on the way would show in
    // the last check.
    output->sendEvent(std::make_shared<MessageReadUpdate>(message, bob, room, 1'715'000'000'123));

    auto future = received.get_future();
    ASSERT_EQ(future.wait_for(patience), std::future_status::ready);
    const auto event = future.get();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->getType(), CommonHeaderType::MESSAGE_READ_UPDATE);
    // The type id names the exact update, while the fields are read through MessageStatusUpdate.
    const auto update = std::static_pointer_cast<MessageStatusUpdate>(event);
    EXPECT_EQ(update->getMessage(), message);
    EXPECT_EQ(update->getParticipant(), bob);
    EXPECT_EQ(update->getRoom(), room);
    EXPECT_EQ(update->getTime(), 1'715'000'000'123);
}

} // namespace
} // namespace vantorel
