/*
 * Drives HttpRequestHandler::execute through subclasses that replace executeUrl, so the outcome of
 * each attempt comes from a script or an exception. A test hands a request to execute, which calls
 * executeUrl once per attempt with the method name and the complete URL. The engine notes what it
 * was given and reports a success back through onBody and onFinish. The tests then compare those
 * notes with the response, the log lines and the failing host. That host is static state shared
 * between requests, so the fixture clears it around each test.
 */
#include "http/HttpRequestHandler.h"

#include "LogLines.h"
#include "SecureText.h"
#include "http/HttpMethod.h"

#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vantorel::test {
namespace {

// An engine whose attempts give scripted outcomes: a code, or 0 with a status.
class ScriptedEngine : public HttpRequestHandler {
public:
    // The status counts only together with HttpErrorNone; with another code onFinish is not called
    // and the status goes nowhere.
    struct Outcome {
        HttpError code;
        int status;
    };

    // Needs at least one outcome, because executeUrl reads front() without checking for an empty
    // deque.
    explicit ScriptedEngine(std::deque<Outcome> outcomes)
        : HttpRequestHandler(HttpTlsConfig{}), outcomes_(outcomes) {}

    std::vector<std::string> attempts;
    // Stays "none" if provideBody calls none of its callbacks, which is how a request without a
    // body is recognised.
    std::string bodyKind = "none";
    // Holds "name=value" entries in the order they are delivered, and grows with each attempt, so
    // an exact comparison needs a run with a single attempt.
    std::vector<std::string> headerNames;

protected:
    HttpError executeUrl(const std::string& method, const std::string& url) override {
        attempts.push_back(method + " " + url);
        forEachHeader([this](const std::string& name, const SecureString& value) {
            headerNames.push_back(name + "=" + plain(value));
        });
        provideBody([this](const SecureBytes&) { bodyKind = "bytes"; },
                    [this](const std::string&) { bodyKind = "file"; },
                    [this](const HttpRequest::FormValues&) { bodyKind = "form"; });
        // The last outcome is never removed and repeats from then on: a script {A, B} gives A, B,
        // B and so on, and a single entry answers however many attempts are made.
        const Outcome outcome = outcomes_.size() > 1 ? take() : outcomes_.front();
        if (outcome.code == HttpErrorNone) {
            onBody(reinterpret_cast<const unsigned char*>("b"), 1);
            onFinish(outcome.status);
        }
        return outcome.code;
    }

private:
    // The copy has to be made before pop_front, which destroys the element that front() refers to.
    Outcome take() {
        const Outcome outcome = outcomes_.front();
        outcomes_.pop_front();
        return outcome;
    }

    std::deque<Outcome> outcomes_;
};

// Counts before it throws, so the number of attempts is known although none of them returns.
class ThrowingRequestEngine : public HttpRequestHandler {
public:
    ThrowingRequestEngine() : HttpRequestHandler(HttpTlsConfig{}) {}
    int calls = 0;

protected:
    HttpError executeUrl(const std::string&, const std::string&) override {
        ++calls;
        throw std::runtime_error("bad client certificate");
    }
};

class HttpRequestHandlerTest : public LoggedTest {
protected:
    void SetUp() override {
        // A host left over from an earlier test in the process would change the order in which the
        // URLs are tried.
        LoggedTest::SetUp();
        HttpRequest::clearFailingHost();
    }
    void TearDown() override { HttpRequest::clearFailingHost(); }

    // Lists s02 first on purpose: the attempts still begin with s01, which shows that the order
    // comes from sorting and not from the caller.
    static std::shared_ptr<HttpRequest> twoUrls(int retries) {
        auto request =
            std::make_shared<HttpRequest>(std::vector<std::string>{"https://s02/k", "https://s01/k"});
        request->setRetries(retries);
        request->addParameter("v", "1");
        return request;
    }
};

TEST_F(HttpRequestHandlerTest, EachUrlGetsItsRetriesThenFailsOver) {
    ScriptedEngine engine({{HttpErrorRequestFailed, 0}});
    const auto response = engine.execute(twoUrls(3));
    // Three retries come on top of the first attempt, so each URL is tried 1 + 3 = 4 times, 8
    // attempts in all.
    std::vector<std::string> expected(4, "GET https://s01/k?v=1");
    expected.insert(expected.end(), 4, "GET https://s02/k?v=1");
    EXPECT_EQ(engine.attempts, expected);
    for (int retry = 1; retry <= 3; ++retry) {
        // Each message appears twice because the retry count starts again at 1 for the second URL.
        EXPECT_EQ(log.count("We try again... retry " + std::to_string(retry) + " of 3"), 2u);
    }
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    // Both hosts failed, but the one recorded is the host that was given up in favour of the
    // other. After the last URL there is no further failover, hence a single message.
    EXPECT_EQ(HttpRequest::getFailingHost(), "s01");
    EXPECT_EQ(log.count("Trying failover on other server..."), 1u);
}

TEST_F(HttpRequestHandlerTest, CodeOneIsAttemptedOnceMoreAtOnce) {
    // With 0 retries the second attempt can come only from the special treatment of this code, and
    // it is not logged as a retry.
    ScriptedEngine engine({{HttpErrorHandshakeFailed, 0}, {HttpErrorNone, 200}});
    const auto response = engine.execute(twoUrls(0));
    EXPECT_EQ(engine.attempts.size(), 2u);
    EXPECT_EQ(response->getStatus(), 200);
    EXPECT_FALSE(log.mentions("We try again"));

    // Only once: the second code 1 counts as the attempt's outcome.
    ScriptedEngine twice(
        {{HttpErrorHandshakeFailed, 0}, {HttpErrorHandshakeFailed, 0}, {HttpErrorNone, 200}});
    const auto failed = twice.execute(std::make_shared<HttpRequest>("https://s01/k"));
    // The scripted 200 is never reached: there are no retries and no second URL to move on to.
    EXPECT_EQ(twice.attempts.size(), 2u);
    EXPECT_EQ(failed->getError(), HttpErrorHandshakeFailed);
}

TEST_F(HttpRequestHandlerTest, StatusOtherThan200IsRetriedButNotFailedOver) {
    // A 500 uses up retry 1; the 200 that follows ends the loop, so retry 2 is not made.
    ScriptedEngine engine({{HttpErrorNone, 500}, {HttpErrorNone, 200}});
    EXPECT_EQ(engine.execute(twoUrls(2))->getStatus(), 200);
    EXPECT_EQ(engine.attempts.size(), 2u);
    EXPECT_EQ(log.count("We try again... retry 1 of 2"), 1u);

    ScriptedEngine unavailable({{HttpErrorNone, 503}});
    const auto response = unavailable.execute(twoUrls(0));
    EXPECT_EQ(response->getStatus(), 503);
    EXPECT_EQ(unavailable.attempts, std::vector<std::string>{"GET https://s01/k?v=1"});
    // A server that answered, even with 503, is not recorded as failing, and s02 is left alone.
    EXPECT_EQ(HttpRequest::getFailingHost(), "");
}

TEST_F(HttpRequestHandlerTest, NoUrlMeansNoAttemptAndCodeFour) {
    ScriptedEngine engine({{HttpErrorNone, 200}});
    const auto response = engine.execute(std::make_shared<HttpRequest>(std::vector<std::string>{}));
    EXPECT_TRUE(engine.attempts.empty());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
}

TEST_F(HttpRequestHandlerTest, AnExceptionOfAnAttemptEndsTheRequestWithCodeFour) {
    ThrowingRequestEngine engine;
    const auto response = engine.execute(twoUrls(3));
    // Neither the three retries nor the second URL are used after an exception, and no host is
    // blamed for it.
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    EXPECT_TRUE(log.mentionsAtLevel(0, "Request could not be set up: bad client certificate"));
    EXPECT_EQ(HttpRequest::getFailingHost(), "");
}

TEST_F(HttpRequestHandlerTest, BodyRuleAndHeadersAsTheEngineSeesThem) {
    const std::string url = "https://s01/k";
    // Gives the same body to either method, so the different results of the first two rows stem
    // from the method alone.
    auto withEverything = [&](int method) {
        auto request = std::make_shared<HttpRequest>(method, url);
        request->setBody("x", "text/plain");
        return request;
    };
    // The kind names the callback that provideBody is expected to call. A POST with no content
    // still arrives as bytes, whereas a GET calls no callback even if a body was set.
    const struct {
        const char* name;
        std::shared_ptr<HttpRequest> request;
        const char* kind;
    } cases[] = {
        {"GET with a body", withEverything(HttpMethodGet), "none"},
        {"POST with bytes", withEverything(HttpMethodPost), "bytes"},
        {"POST without anything", std::make_shared<HttpRequest>(HttpMethodPost, url), "bytes"},
        {"file", std::make_shared<HttpRequest>(url, std::string("/f")), "file"},
        {"form", std::make_shared<HttpRequest>(url, std::map<std::string, SecureString>{{"a", "b"}}), "form"},
        {"GET with a form", std::make_shared<HttpRequest>(std::vector<std::string>{url}), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEngine engine({{HttpErrorNone, 200}});
        engine.execute(c.request);
        EXPECT_EQ(engine.bodyKind, c.kind);
    }

    auto request = std::make_shared<HttpRequest>(url);
    request->addHeaders({{"b", "2"}, {"a", "1"}, {"Z", "0"}});
    ScriptedEngine engine({{HttpErrorNone, 200}});
    engine.execute(request);
    // Headers come in byte order, not in the order they were added: "Z" (0x5A) sorts before "a"
    // (0x61).
    EXPECT_EQ(engine.headerNames, (std::vector<std::string>{"Z=0", "a=1", "b=2"}));
}

TEST(HttpRequestHandler, MethodNames) {
    EXPECT_EQ(HttpRequestHandler::getMethodName(HttpMethodGet), "GET");
    EXPECT_EQ(HttpRequestHandler::getMethodName(HttpMethodPost), "POST");
    EXPECT_EQ(HttpRequestHandler::getMethodName(HttpMethodPut), "PUT");
    EXPECT_EQ(HttpRequestHandler::getMethodName(HttpMethodDelete), "DELETE");
    // Numbers that stand for none of the four methods give an empty name instead of an exception.
    EXPECT_EQ(HttpRequestHandler::getMethodName(4), "");
    EXPECT_EQ(HttpRequestHandler::getMethodName(-1), "");
}

} // namespace
} // namespace vantorel::test
