#include "Handles.h"
#include "LogLines.h"
#include "ThreadTestDoubles.h"
#include "handlers/ServiceLocator.h"
#include "handlers/SystemStateHandler.h"
#include "misc/log.h"
#include "threads/CoreThread.h"
#include "threads/DeepSleepTracker.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// The request threads and the output thread together, wired as the engine wires them.
class RoundTripTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        engine->onNotify = [this] {
            const EventPtr event = output->getEvent();
            journal.add("notified " + event->getRequestId() + " on " + getThreadName());
        };
        output = std::make_shared<OutputThread>(engine.get(), "");
        test::journalSleepStates(*tracker, combined);
        locator->add(tracker);
        locator->add(output);
        // The chat handler's way of answering: a response built from the request.
        router->registerHandler(CommonHeaderType::GET_ROOM_LIST, [this](const RequestPtr& request) {
            locator->get<OutputThread>()->sendEvent(std::make_shared<test::TestEvent>(request));
        });
        core = std::make_shared<CoreThread>(transport, "", router);
        core->setServiceLocator(locator);
        core->setMessengerImpl(engine);
    }

    void TearDown() override {
        core->stop();
        output->stop();
    }

    test::Journal journal;
    test::Journal combined;
    std::shared_ptr<test::TestEngine> engine = std::make_shared<test::TestEngine>(journal);
    std::shared_ptr<test::TestTransport> transport = std::make_shared<test::TestTransport>();
    std::shared_ptr<DeepSleepTracker> tracker = std::make_shared<DeepSleepTracker>();
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<OutputThread> output;
    std::shared_ptr<CoreThread> core;
};

TEST_F(RoundTripTest, ResponseReachesTheCompletionCallbackOnTheOutputThread) {
    core->start();
    auto request = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    request->setCallback([this](EventPtr response) {
        journal.add("answered " + response->getRequestId() + " on " + getThreadName());
    });
    core->sendRequest(request);
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"answered " + request->getRequestId() + " on Output"});
}

TEST_F(RoundTripTest, ResponseWithoutCallbackReachesTheListener) {
    core->start();
    auto request = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    core->sendRequest(request);
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"notified " + request->getRequestId() + " on Output"});
}

TEST_F(RoundTripTest, CombinedSleepStateIsTheMoreActiveThreads) {
    auto systemState = std::make_shared<SystemStateHandler>();
    systemState->setState(SystemState::Linphone, true);
    locator->add<SystemStateHandler>(systemState);
    transport->nextWaitMs = 0;
    core->setDatabase(test::handle<Database>());

    auto sdk = std::make_shared<SdkThread>(output, "");
    sdk->setServiceLocator(locator);
    sdk->setMessengerImpl(engine);
    sdk->start();
    core->start();

    // The core thread sleeps without time-out while the SDK thread stays awake.
    EXPECT_TRUE(log.waitForMention("Going into deep sleep..."));
    EXPECT_TRUE(combined.waitFor("Awake"));
    EXPECT_FALSE(combined.has("DeepSleep"));
    sdk->stop();
}

} // namespace
} // namespace vantorel
