#include "OrgServer.h"

#include "StandInTest.h"
#include "http/HttpMethod.h"

#include <future>
#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using orgserver::Answer;
using std::chrono::milliseconds;
using std::chrono::seconds;

class OrgServerTest : public StandInTest {
protected:
    std::shared_ptr<HttpResponse> get(const std::string& target) {
        return run(std::make_shared<HttpRequest>(primary.url(target)));
    }
};

TEST_F(OrgServerTest, ScriptedAnswersGoInTurnAndTheLastStays) {
    primary.scripted().script("/seq", {Answer(201, "one"), Answer(202, "two", {{"X-N", "2"}})});
    EXPECT_EQ(get("/seq")->getStatus(), 201);
    const auto next = get("/seq");
    EXPECT_EQ(next->getStatus(), 202);
    EXPECT_EQ(next->getHeaders().at("x-n"), "2");
    EXPECT_EQ(get("/seq")->getBodyAsString(), "two");
}

TEST_F(OrgServerTest, UnknownPathsAre404AndRoutesAnswerTheirMethodAndPath) {
    primary.route("POST", "/route", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 200;
        response.body = "echo " + request.body;
    });
    EXPECT_EQ(get("/nowhere")->getStatus(), 404);
    EXPECT_EQ(get("/route")->getStatus(), 404);
    auto post = std::make_shared<HttpRequest>(HttpMethodPost, primary.url("/route"));
    post->setBody("hi", "text/plain");
    EXPECT_EQ(run(post)->getBodyAsString(), "echo hi");

    primary.scripted().script("/route", Answer(299));
    EXPECT_EQ(run(post)->getStatus(), 299);
}

TEST_F(OrgServerTest, LogHoldsEveryRequest) {
    auto request = std::make_shared<HttpRequest>(HttpMethodPut, primary.url("/log/it?a=b%20c"));
    request->addHeader("devicekey", "dk");
    request->setBody(std::string("\0bytes", 6), "application/octet-stream");
    run(request);
    get("/second");
    const auto requests = primary.requests().all();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/log/it");
    EXPECT_EQ(requests[0].query, "a=b%20c");
    EXPECT_EQ(requests[0].header("DeviceKey"), "dk");
    EXPECT_EQ(requests[0].header("content-type"), "application/octet-stream");
    EXPECT_EQ(requests[0].body, std::string("\0bytes", 6));
    EXPECT_EQ(primary.requests().forPath("/second").size(), 1u);
    EXPECT_EQ(second.requests().size(), 0u);
}

TEST_F(OrgServerTest, DelayedAnswersComeLate) {
    primary.scripted().script("/slow", Answer::delayed(milliseconds(300), Answer(200, "late")));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get("/slow")->getBodyAsString(), "late");
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(300));
}

TEST_F(OrgServerTest, StoppingEndsHangingAnswers) {
    CurlTransfer::setTimeouts({seconds(30), seconds(30)});
    primary.scripted().script("/hang", Answer::hanging());
    auto result = std::async(std::launch::async, [this] { return get("/hang"); });
    ASSERT_TRUE(primary.requests().waitForSize(1, seconds(10)));
    primary.stop();
    ASSERT_EQ(result.wait_for(seconds(10)), std::future_status::ready);
}

TEST(OrgServer, UnusableTlsFilesAreRefused) {
    orgserver::TlsFiles files = orgserver::TestPki::instance().serverOnlyTls();
    files.key = orgserver::TestPki::instance().file("mismatch.key");
    EXPECT_THROW(orgserver::OrgServer("127.0.0.1", files), std::runtime_error);
}

} // namespace
} // namespace vantorel::test
