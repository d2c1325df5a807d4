/*
 * Exercises the thread that delivers events to the application. An event passes its filter first,
 * then goes to its own callback if it has one, or else into a queue with a notification to the
 * engine, whose handler fetches it with getEvent. The tests record both outcomes in a journal and
 * wait on it, because delivery happens on another thread. They also cover posting order and
 * stopping, including a stop from inside a callback.
 */
#include "threads/OutputThread.h"

#include "LogLines.h"
#include "ThreadTestDoubles.h"
#include "misc/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using test::TestEvent;

class OutputThreadTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        // The application's pattern: fetch exactly one event per notification.
        engine.onNotify = [this] {
            const EventPtr event = output->getEvent();
            journal.add("notify " + (event ? event->getRequestId() : std::string("none")));
        };
        // Created after the notification handler is in place, because the thread needs no separate
        // start call and may use the engine from here on.
        output = std::make_unique<OutputThread>(&engine, "-out");
    }

    void TearDown() override {
        // Stopping first means no callback can still be using the fixture when the object is
        // released. Tests that have already stopped the thread rely on stop being repeatable.
        output->stop();
        output.reset();
    }

    static EventPtr answerTo(const RequestPtr& request) { return std::make_shared<TestEvent>(request); }

    // Declared before the engine, which is built from it, and before the output thread, so both
    // are destroyed while the journal still exists.
    test::Journal journal;
    test::TestEngine engine{journal};
    std::unique_ptr<OutputThread> output;
};

TEST_F(OutputThreadTest, ResponseWithCallbackReachesOnlyTheCallbackOnTheOutputThread) {
    auto request = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    request->setCallback([this](EventPtr event) {
        journal.add("callback " + event->getRequestId() + " on " + getThreadName());
    });
    output->sendEvent(answerTo(request));

    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"callback " + request->getRequestId() + " on Output-out"});
    // An empty queue shows that the callback took the place of queuing and was not an addition to
    // it.
    EXPECT_EQ(output->getEvent(), nullptr);
}

TEST_F(OutputThreadTest, ResponseWithoutCallbackIsQueuedAndTheListenerNotifiedOnce) {
    auto request = std::make_shared<Request>(CommonHeaderType::GET_FAVORITES);
    output->sendEvent(answerTo(request));
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"notify " + request->getRequestId()});
    // The notification handler has already fetched the one event, so a second copy in the queue
    // would show up here.
    EXPECT_EQ(output->getEvent(), nullptr);
}

TEST_F(OutputThreadTest, FilteredEventIsDroppedAndLosesItsFilter) {
    auto rejected = std::make_shared<TestEvent>(CommonHeaderType::MESSAGE_RECEIVED);
    rejected->setFilterCallback([](EventPtr) { return false; });
    auto accepted = std::make_shared<TestEvent>(CommonHeaderType::MESSAGE_RECEIVED);
    accepted->setFilterCallback([](EventPtr) { return true; });

    // The rejected event goes first on purpose. Events are handled in posting order, so once the
    // accepted one is notified the rejected one has been dealt with, and its missing entry is not
    // just a late one.
    output->sendEvent(rejected);
    output->sendEvent(accepted);
    ASSERT_TRUE(journal.waitForSize(1));

    EXPECT_EQ(journal.entries(), std::vector<std::string>{"notify " + accepted->getRequestId()});
    EXPECT_FALSE(rejected->getFilterCallback());
    EXPECT_FALSE(accepted->getFilterCallback());
}

TEST_F(OutputThreadTest, EventsFromTwoThreadsReachTheListenerInPostingOrder) {
    constexpr int perThread = 200;
    std::vector<EventPtr> first;
    std::vector<EventPtr> second;
    for (int i = 0; i < perThread; ++i) {
        first.push_back(std::make_shared<TestEvent>(CommonHeaderType::ROOM_LIST_UPDATED));
        second.push_back(std::make_shared<TestEvent>(CommonHeaderType::MESSAGE_DELIVERED));
    }
    const auto post = [this](const std::vector<EventPtr>& events) {
        for (const auto& event : events) {
            output->sendEvent(event);
        }
    };
    // std::thread copies its arguments, so std::cref is used to pass the vectors without copying
    // them. They outlive both threads because of the joins below.
    std::thread a(post, std::cref(first));
    std::thread b(post, std::cref(second));
    a.join();
    b.join();
    ASSERT_TRUE(journal.waitForSize(2 * perThread));

    // Each poster's events arrive in its own order, interleaved however they were appended.
    size_t nextFirst = 0;
    // Walks both sequences at once: an entry must be the next one expected from either poster.
    // With first0, second0, first1 the counters end at 2 and 1, while first1 ahead of first0
    // matches neither and fails.
    size_t nextSecond = 0;
    for (const auto& entry : journal.entries()) {
        if (nextFirst < first.size() && entry == "notify " + first[nextFirst]->getRequestId()) {
            ++nextFirst;
        } else if (nextSecond < second.size() && entry == "notify " + second[nextSecond]->getRequestId()) {
            ++nextSecond;
        } else {
            FAIL() << "out of order: " << entry;
        }
    }
}

TEST_F(OutputThreadTest, ThreeEventsPostedInTurnFromTwoThreadsKeepTheirOrder) {
    auto one = std::make_shared<TestEvent>(CommonHeaderType::ROOM_JOINED);
    auto two = std::make_shared<TestEvent>(CommonHeaderType::ROOM_LEFT);
    auto three = std::make_shared<TestEvent>(CommonHeaderType::ROOM_DELETED);
    output->sendEvent(one);
    std::thread other([&] { output->sendEvent(two); });
    // Joining before the third post fixes the order across threads; without it, two and three
    // could swap.
    other.join();
    output->sendEvent(three);
    ASSERT_TRUE(journal.waitForSize(3));
    const std::vector<std::string> expected = {"notify " + one->getRequestId(), "notify " + two->getRequestId(),
                                               "notify " + three->getRequestId()};
    EXPECT_EQ(journal.entries(), expected);
}

TEST_F(OutputThreadTest, StopDropsWaitingEventsAndLaterPostsSilently) {
    test::Gate release;
    auto blocking = std::make_shared<Request>(CommonHeaderType::GET_TEAMS);
    blocking->setCallback([&](EventPtr) {
        journal.add("blocking callback");
        // Holds the output thread inside the callback, so the next event stays in the queue until
        // the gate opens.
        release.wait();
    });
    auto waiting = std::make_shared<TestEvent>(CommonHeaderType::ROOM_LIST_UPDATED);
    output->sendEvent(answerTo(blocking));
    ASSERT_TRUE(journal.waitFor("blocking callback"));
    output->sendEvent(waiting);

    // The stop runs on its own thread because it waits for the output thread, which cannot end
    // until the gate opens. Calling it here directly would hang the test.
    std::thread stopper([this] { output->stop(); });
    // The stop flag is set in the same locked step that writes this line.
    EXPECT_TRUE(log.waitForMention("OutputThread::stop 1"));
    // Removes the lines logged for the earlier posts, so the check below sees only what the post
    // after the stop writes.
    log.clear();
    output->sendEvent(std::make_shared<TestEvent>(CommonHeaderType::ROOM_LIST_UPDATED));
    release.open();
    stopper.join();

    EXPECT_EQ(journal.entries(), std::vector<std::string>{"blocking callback"});
    EXPECT_FALSE(log.mentions("Sending response")) << "a post after stop is dropped without a log line";
    EXPECT_EQ(output->getEvent(), nullptr);
}

TEST_F(OutputThreadTest, StopIsLoggedOnceAndMayBeRepeated) {
    output->stop();
    output->stop();
    EXPECT_EQ(log.countMentions("OutputThread::stop 1"), 1u);
    EXPECT_TRUE(log.mentions("OutputThread stopped running"));
}

// The application stops its engine inside a callback: the thread cannot wait for itself, so
// it ends once the callback returns, and the object may even be released on it.
TEST_F(OutputThreadTest, AStopAndReleaseFromItsOwnCallbackEndTheThreadOnceTheCallbackReturns) {
    auto request = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    request->setCallback([this](EventPtr) {
        output->stop();
        output.reset();
        journal.add("returned");
    });
    output->sendEvent(answerTo(request));
    // The entry is added after the release, so waiting for it keeps this thread from assigning the
    // pointer while the callback is still resetting it.
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"returned"});
    // TearDown calls stop through this pointer, so it must not be left null.
    output = std::make_unique<OutputThread>(&engine, "-out");
}

} // namespace
} // namespace vantorel
