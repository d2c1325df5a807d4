/*
 * Checks in which order a request with several URLs tries them, when it repeats an attempt and
 * when it moves on to the other server. The failing host is static state of HttpRequest, so it
 * outlives a single request and changes the order for later ones. Tests script the answers for
 * "/r", run a request and then read the servers' request lists, the log and the failing host.
 */
#include "StandInTest.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::test {
namespace {

using orgserver::Answer;

// The same resource on both servers: "https://127.0.0.1:…" sorts before
// "https://127.0.0.2:…", so the primary is tried first unless its host failed.
class FailoverTest : public StandInTest {
protected:
    // Both servers answer 200 with their own name, so the body tells which one was used. Scripting
    // "/r" again in a test replaces these answers.
    void SetUp() override {
        StandInTest::SetUp();
        primary.scripted().script("/r", Answer(200, "primary"));
        second.scripted().script("/r", Answer(200, "second"));
    }

    std::shared_ptr<HttpRequest> bothServers(int retries = 0) {
        // The second server is listed first on purpose: an answer from the primary then proves
        // that the URLs were sorted.
        auto request =
            std::make_shared<HttpRequest>(std::vector<std::string>{second.url("/r"), primary.url("/r")});
        request->setRetries(retries);
        return request;
    }
};

TEST_F(FailoverTest, UrlsAreTriedInByteOrderWithTheFailingHostLast) {
    EXPECT_EQ(run(bothServers())->getBodyAsString(), "primary");

    // Set through a temporary request, yet it affects the next one. Only the host is kept; scheme,
    // port, path and query are dropped.
    bothServers()->setFailingUrl(primary.url("/r?version=1"));
    EXPECT_EQ(HttpRequest::getFailingHost(), "127.0.0.1");
    EXPECT_EQ(run(bothServers())->getBodyAsString(), "second");

    HttpRequest::clearFailingHost();
    EXPECT_EQ(run(bothServers())->getBodyAsString(), "primary");
    EXPECT_EQ(primary.requests().size(), 2u);
    EXPECT_EQ(second.requests().size(), 1u);
}

TEST_F(FailoverTest, ThreeRetriesOnTwoFailingUrlsMakeFourAttemptsEach) {
    primary.scripted().script("/r", Answer::resetting());
    second.scripted().script("/r", Answer::resetting());
    const auto response = run(bothServers(3));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    // One first attempt plus three retries makes four for each URL, eight in all. Each retry line
    // is therefore logged twice, but the failover line once, as there is only one other URL to
    // move to.
    EXPECT_EQ(primary.requests().size(), 4u);
    EXPECT_EQ(second.requests().size(), 4u);
    for (int retry = 1; retry <= 3; ++retry) {
        EXPECT_EQ(log.count("We try again... retry " + std::to_string(retry) + " of 3"), 2u);
    }
    EXPECT_EQ(log.count("Trying failover on other server..."), 1u);
    EXPECT_TRUE(log.has("Failing url: " + primary.url("/r")));
    // Still the primary's host: giving up the second and last URL does not overwrite it.
    EXPECT_EQ(HttpRequest::getFailingHost(), "127.0.0.1");
}

TEST_F(FailoverTest, AnAnswerOtherThan200IsReturnedWithoutFailover) {
    primary.scripted().script("/r", Answer(503, "maintenance"));
    const auto response = run(bothServers());
    ASSERT_FALSE(response->isFailed());
    EXPECT_EQ(response->getStatus(), 503);
    EXPECT_EQ(response->getBodyAsString(), "maintenance");
    // Any HTTP status counts as an answer from a working server, so the other one is not asked and
    // no host is marked.
    EXPECT_EQ(second.requests().size(), 0u);
    EXPECT_EQ(HttpRequest::getFailingHost(), "");
}

TEST_F(FailoverTest, AnAnswerOtherThan200IsRetriedOnTheSameUrl) {
    // The answers are used up in order, so the first retry gets the 200 and the second one allowed
    // is not needed.
    primary.scripted().script("/r", {Answer(500, "busy"), Answer(200, "done")});
    const auto response = run(bothServers(2));
    EXPECT_EQ(response->getStatus(), 200);
    EXPECT_EQ(response->getBodyAsString(), "done");
    EXPECT_EQ(primary.requests().size(), 2u);
    EXPECT_EQ(log.count("We try again... retry 1 of 2"), 1u);
    EXPECT_FALSE(log.mentions("retry 2 of 2"));
}

TEST_F(FailoverTest, ARefusedConnectionMovesOnAndLaterRequestsStartWithTheOtherServer) {
    // The socket is bound but never listens, so connections to it are refused. Port 0 lets the
    // system choose a free port, which getsockname reads back. It stays open until the request is
    // done, so that nobody else can take the port.
    const int closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string refused = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/r";

    const auto response =
        run(std::make_shared<HttpRequest>(std::vector<std::string>{refused, second.url("/r")}));
    close(closed);
    EXPECT_EQ(response->getBodyAsString(), "second");
    EXPECT_EQ(HttpRequest::getFailingHost(), "127.0.0.1");

    EXPECT_EQ(run(bothServers())->getBodyAsString(), "second");
    EXPECT_EQ(primary.requests().size(), 0u);
}

TEST_F(FailoverTest, GivingUpTheLastUrlRecordsNoFailingHost) {
    second.scripted().script("/r", Answer::resetting());
    // Cleared first, so that a host found below could only come from this request.
    HttpRequest::clearFailingHost();
    const auto response = run(std::make_shared<HttpRequest>(second.url("/r")));
    EXPECT_TRUE(response->isFailed());
    EXPECT_EQ(HttpRequest::getFailingHost(), "");
}

} // namespace
} // namespace vantorel::test
