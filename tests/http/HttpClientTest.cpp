#include "http/HttpClient.h"

#include "QueueTicker.h"
#include "StandInTest.h"
#include "ThreadTestDoubles.h"
#include "misc/log.h"

#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include <thread>

namespace vantorel::test {
namespace {

using orgserver::Answer;
using std::chrono::milliseconds;
using std::chrono::seconds;

class HttpClientTest : public StandInTest {
protected:
    // Queues a request whose outcome the journal records as "<name> <status>" or
    // "<name> error <code>", and the callback's thread name in `threads`.
    void queue(HttpClient& target, const std::string& name, const std::string& url) {
        target.addRequest(
            std::make_shared<HttpRequest>(url),
            [this, name](std::shared_ptr<HttpResponse> response) {
                threads.add(getThreadName());
                journal.add(name + " " + std::to_string(response->getStatus()));
            },
            [this, name](HttpError error) {
                threads.add(getThreadName());
                journal.add(name + " error " + std::to_string(error));
            });
    }

    // Before the client, which waits for its tasks when it goes.
    Journal journal;
    Journal threads;
    HttpClient client{clientTls()};
};

TEST_F(HttpClientTest, QueuedRequestsRunOneAfterAnotherOnTaskThreadsNamedAfterTheQueuingThread) {
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    primary.route("GET", "/one-at-a-time", [&](const httplib::Request&, httplib::Response& response) {
        const int now = ++inFlight;
        mostInFlight = std::max(mostInFlight.load(), now);
        std::this_thread::sleep_for(milliseconds(50));
        --inFlight;
        response.status = 200;
    });
    for (const char* name : {"a", "b", "c"}) {
        queue(client, name, primary.url("/one-at-a-time"));
    }
    queue(client, "d", primary.url("/missing"));
    EXPECT_TRUE(log.has("HttpClient::addRequest: " + primary.url("/missing") + " (4 in queue)"));
    EXPECT_FALSE(client.isIdle());
    {
        QueueTicker ticker(client);
        ASSERT_TRUE(journal.waitForSize(4));
        ASSERT_TRUE(eventually([this] { return client.isIdle(); }));
    }
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a 200", "b 200", "c 200", "d 404"}));
    EXPECT_EQ(mostInFlight, 1);
    for (const std::string& name : threads.entries()) {
        EXPECT_EQ(name.rfind("SdkHttp.", 0), 0u) << name;
    }
}

// The owner's loop may next check the queue a second later: a request that waits behind
// another starts as soon as that one ends.
TEST_F(HttpClientTest, AQueuedRequestStartsAsSoonAsTheOneBeforeItEnds) {
    for (const char* name : {"a", "b", "c"}) {
        queue(client, name, primary.url("/missing"));
    }
    // One check of the queue, on the SDK thread.
    std::thread([this] {
        setThreadName("Sdk");
        client.checkQueue();
    }).join();
    ASSERT_TRUE(journal.waitForSize(3));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a 404", "b 404", "c 404"}));
    EXPECT_TRUE(eventually([this] { return client.isIdle(); }));
    // Each task is named after the SDK thread, also when the one before it started it.
    for (const std::string& name : threads.entries()) {
        EXPECT_EQ(name.rfind("SdkHttp.", 0), 0u) << name;
    }
}

TEST_F(HttpClientTest, ATransportFailureReachesTheErrorCallback) {
    primary.stop(); // nothing listens on its port any more
    queue(client, "gone", primary.url("/anything"));
    QueueTicker ticker(client);
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front(), "gone error 4");
}

TEST_F(HttpClientTest, WatchdogStopsAHangingRequestOnlyWhileAnotherWaits) {
    primary.scripted().script("/hang", Answer::hanging());
    client.setWatchdogLimit(milliseconds(100));
    queue(client, "hanging", primary.url("/hang"));
    QueueTicker ticker(client);
    ASSERT_TRUE(primary.requests().waitForSize(1, seconds(10)));
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_FALSE(log.mentions("Found hanging web request"));
    EXPECT_TRUE(journal.entries().empty());

    queue(client, "next", primary.url("/missing"));
    ASSERT_TRUE(journal.waitForSize(2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"hanging error 4", "next 404"}));
    EXPECT_TRUE(log.mentionsAtLevel(1, "Found hanging web request. Will stop it now."));
    EXPECT_TRUE(log.mentionsAtLevel(1, "Running request was stopped"));
}

TEST_F(HttpClientTest, AfterStopNoCallbackRunsAndTheClientIsIdle) {
    primary.scripted().script("/hang", Answer::hanging());
    queue(client, "hanging", primary.url("/hang"));
    queue(client, "queued", primary.url("/missing"));
    {
        QueueTicker ticker(client);
        ASSERT_TRUE(primary.requests().waitForSize(1, seconds(10)));
    }
    client.stop();
    EXPECT_TRUE(client.isIdle());
    client.checkQueue();
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(primary.requests().size(), 1u);
}

// The queue keeps being checked while stop waits for the running request: nothing queued
// starts any more, and nothing can be queued afterwards.
TEST_F(HttpClientTest, StopWhileTheQueueIsCheckedStartsNoFurtherRequest) {
    primary.scripted().script("/hang", Answer::hanging());
    auto own = std::make_unique<HttpClient>(clientTls());
    queue(*own, "hanging", primary.url("/hang"));
    for (const char* name : {"a", "b", "c"}) {
        queue(*own, name, primary.url("/missing"));
    }
    {
        QueueTicker ticker(*own);
        ASSERT_TRUE(primary.requests().waitForSize(1, seconds(10)));
        own->stop();
        queue(*own, "late", primary.url("/missing"));
    }
    EXPECT_TRUE(own->isIdle());
    own->checkQueue();
    own.reset(); // waits for every task it started
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(primary.requests().size(), 1u);
}

// The engine's general client is made without settings: until it is given the roots, no
// server is trusted.
TEST_F(HttpClientTest, AClientWithoutRootsTrustsNoServerUntilItIsGivenThem) {
    HttpClient general;
    queue(general, "untrusted", primary.url("/missing"));
    QueueTicker ticker(general);
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front().rfind("untrusted error ", 0), 0u) << journal.entries().front();
    EXPECT_EQ(primary.requests().size(), 0u);

    general.setTlsConfig(clientTls());
    queue(general, "trusted", primary.url("/missing"));
    ASSERT_TRUE(journal.waitForSize(2));
    EXPECT_EQ(journal.entries().back(), "trusted 404");
}

// An engine whose every attempt throws what no engine should throw.
class ThrowingEngine : public HttpRequestHandler {
public:
    struct Unexpected {};
    ThrowingEngine() : HttpRequestHandler(HttpTlsConfig{}) {}

protected:
    HttpError executeUrl(const std::string&, const std::string&) override { throw Unexpected{}; }
};

TEST_F(HttpClientTest, AnExceptionInsideAnAttemptFailsThatRequestAndTheNextOneRuns) {
    std::atomic<int> made{0};
    HttpClient throwingFirst(clientTls(),
                             [&made](const HttpTlsConfig& tls) -> std::shared_ptr<HttpRequestHandler> {
                                 if (made++ == 0) {
                                     return std::make_shared<ThrowingEngine>();
                                 }
                                 return std::make_shared<CurlHandler>(tls);
                             });
    queue(throwingFirst, "throws", primary.url("/missing"));
    queue(throwingFirst, "next", primary.url("/missing"));
    QueueTicker ticker(throwingFirst);
    ASSERT_TRUE(journal.waitForSize(2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"throws error 4", "next 404"}));
    EXPECT_TRUE(eventually([&] { return throwingFirst.isIdle(); }));
}

TEST_F(HttpClientTest, ACallbackMayQueueAFollowUpRequest) {
    client.addRequest(
        std::make_shared<HttpRequest>(primary.url("/first")),
        [this](std::shared_ptr<HttpResponse>) { queue(client, "follow-up", primary.url("/second")); },
        [](HttpError) {});
    QueueTicker ticker(client);
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front(), "follow-up 404");
}

} // namespace
} // namespace vantorel::test
