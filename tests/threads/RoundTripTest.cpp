/*
 * Runs the core, SDK and output threads together to check what no single one can show. A request
 * goes to one of the two request threads, its handler posts a response to the output thread, and
 * that thread runs the request's callback or notifies the engine. The same setup checks the
 * combined sleep state, which the tracker derives from the reports of both request threads.
 * Results are read from journals and the log, since everything happens on other threads.
 */
#include "Handles.h"
#include "LogLines.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/AccountMessages.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "misc/log.h"
#include "threads/CoreThread.h"
#include "threads/DeepSleepTracker.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// The request threads and the output thread together, wired as the engine wires them.
class RoundTripTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        // Uses the event without a null check, so it relies on one queued event for each
        // notification.
        engine->onNotify = [this] {
            const EventPtr event = output->getEvent();
            journal.add("notified " + event->getRequestId() + " on " + getThreadName());
        };
        output = std::make_shared<OutputThread>(engine.get(), "");
        // The tracker throws on a change when it has no callback, so this must come before either
        // request thread starts to report.
        test::journalSleepStates(*tracker, combined);
        locator->add(tracker);
        locator->add(output);
        // The chat handler's way of answering: a response built from the request.
        router->registerHandler(CommonHeaderType::GET_ROOM_LIST, [this](const RequestPtr& request) {
            // The output thread is looked up when the request is handled, so it has to be in the
            // locator before the core thread starts.
            locator->get<OutputThread>()->sendEvent(std::make_shared<test::TestEvent>(request));
        });
        core = std::make_shared<CoreThread>(transport, "", router);
        core->setServiceLocator(locator);
        core->setMessengerImpl(engine);
        sdk = std::make_shared<SdkThread>(output, "");
        sdk->setServiceLocator(locator);
        sdk->setMessengerImpl(engine);
    }

    void TearDown() override {
        // The request threads stop first because their handlers post to the output thread; it goes
        // last, once nothing can post any more.
        sdk->stop();
        core->stop();
        output->stop();
    }

    // Once started, the core thread finds nothing for the transport to do and sleeps
    // without a time-out.
    void letTheCoreThreadSleep() {
        auto systemState = std::make_shared<SystemStateHandler>();
        systemState->setState(SystemState::Linphone, true);
        locator->add<SystemStateHandler>(systemState);
        // Set before the tests start the core thread, so that its first pass already sees it.
        transport->nextWaitMs = 0;
        core->setDatabase(test::handle<Database>());
    }

    size_t combinedReports(const std::string& state) const {
        // The local copy gives begin and end the same list, even if another thread adds an entry
        // meanwhile.
        const auto entries = combined.entries();
        return static_cast<size_t>(std::count(entries.begin(), entries.end(), state));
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
    std::shared_ptr<SdkThread> sdk;
};

TEST_F(RoundTripTest, ResponseReachesTheCompletionCallbackOnTheOutputThread) {
    core->start();
    auto request = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    request->setCallback([this](EventPtr response) {
        journal.add("answered " + response->getRequestId() + " on " + getThreadName());
    });
    core->sendRequest(request);
    ASSERT_TRUE(journal.waitForSize(1));
    // The id shows that the response belongs to this request, and the thread name that the
    // callback did not run on the core thread, where the handler ran.
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"answered " + request->getRequestId() + " on Output"});
}

TEST_F(RoundTripTest, ResponseWithoutCallbackReachesTheListener) {
    core->start();
    auto request = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    core->sendRequest(request);
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"notified " + request->getRequestId() + " on Output"});
}

TEST_F(RoundTripTest, AnswersFromBothRequestThreadsReachTheirCallbacksOnTheOutputThread) {
    // The SDK thread answers add-on requests as the add-on handler does.
    engine->onAddOnRequest = [this](const RequestPtr& request) {
        output->sendEvent(std::make_shared<test::TestEvent>(request));
    };
    sdk->start();
    core->start();
    constexpr int perPoster = 50;
    std::atomic<int> answered = 0;
    std::atomic<int> answeredElsewhere = 0;
    const auto postAll = [&](RequestSender& thread, CommonHeaderType type) {
        for (int i = 0; i < perPoster; ++i) {
            auto request = std::make_shared<Request>(type);
            request->setCallback([&](EventPtr) {
                // Counted before the total goes up, so once the total is complete no misplaced
                // callback can still be uncounted.
                answeredElsewhere += getThreadName() == "Output" ? 0 : 1;
                ++answered;
            });
            thread.sendRequest(request);
        }
    };
    std::vector<std::thread> posters;
    for (int i = 0; i < 2; ++i) {
        // std::ref is needed because std::thread would otherwise try to copy the sender. Two
        // posters for each of the two threads send 50 requests apiece, which gives the 200 answers
        // awaited below.
        posters.emplace_back(postAll, std::ref(*core), CommonHeaderType::GET_ROOM_LIST);
        posters.emplace_back(postAll, std::ref(*sdk), CommonHeaderType::ADD_ON);
    }
    for (auto& poster : posters) {
        poster.join();
    }
    EXPECT_TRUE(test::eventually([&] { return answered == 4 * perPoster; }));
    EXPECT_EQ(answeredElsewhere, 0);
    EXPECT_EQ(output->getEvent(), nullptr) << "answers with a callback never reach the application queue";
}

TEST_F(RoundTripTest, CombinedSleepStateIsTheMoreActiveThreads) {
    letTheCoreThreadSleep();
    sdk->start();
    core->start();

    // The core thread sleeps without time-out while the SDK thread stays awake.
    EXPECT_TRUE(log.waitForMention("Going into deep sleep..."));
    // The core thread alone reports deep sleep, and Awake from the SDK thread ranks higher, so the
    // combined state must not drop.
    EXPECT_TRUE(combined.waitFor("Awake"));
    EXPECT_FALSE(combined.has("DeepSleep"));
}

TEST_F(RoundTripTest, BothThreadsAsleepGiveTheCombinedDeepSleepOnce) {
    letTheCoreThreadSleep();
    sdk->start();
    core->start();
    // Background mode is what lets the SDK thread enter deep sleep; in the previous test, without
    // this request, it stays awake.
    sdk->sendRequest(std::make_shared<SetBackgroundModeReq>(true));

    // A thread's deep-sleep report and its log line come in no fixed order.
    ASSERT_TRUE(log.waitForMention("SdkThread enters deep sleep"));
    ASSERT_TRUE(log.waitForMention("Going into deep sleep..."));
    ASSERT_TRUE(combined.waitFor("DeepSleep"));
    // Both wait without a time-out now: a repeated report would have time to show.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(combinedReports("DeepSleep"), 1u);
    // Remembers the length so that the next report can be found by index. With 4 entries so far,
    // the last one is at 3, and the report caused by the new request is at 4.
    const size_t reports = combined.entries().size();
    EXPECT_EQ(combined.entries().back(), "DeepSleep");

    // Work for either thread ends the combined deep sleep (until both sleep again).
    core->sendRequest(std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST));
    ASSERT_TRUE(combined.waitForSize(reports + 1));
    // Looks at the first new entry and not at the last, because both threads may be asleep again
    // by now and have added another DeepSleep.
    EXPECT_NE(combined.entries().at(reports), "DeepSleep");
}

} // namespace
} // namespace vantorel
