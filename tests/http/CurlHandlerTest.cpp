/*
 * Sends requests through the client to test servers on the loopback address and checks both ends:
 * what the server logged and what the caller and the client's log got. Typically a test scripts an
 * answer, sends with run and reads the logged request through received, which expects exactly one;
 * a test that needs it for a further exchange clears the request log first. Tests that stop a
 * request hold a CurlHandler of their own, and where the exchange must be under way they call
 * execute on a second thread.
 */
#include "StandInTest.h"
#include "TempDir.h"
#include "http/HttpMethod.h"
#include "misc/FileUtils.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::test {
namespace {

using orgserver::Answer;
using orgserver::LoggedRequest;
using std::chrono::milliseconds;
using std::chrono::seconds;

class CurlHandlerTest : public StandInTest {
protected:
    // The one request the primary server received.
    LoggedRequest received() {
        // A second entry would mean an unexpected retry or resend. EXPECT_EQ does not end the
        // test, so the empty case needs its own return value: front() of an empty list is
        // undefined.
        const auto requests = primary.requests().all();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? LoggedRequest{} : requests.front();
    }

    static std::string boundaryOf(const LoggedRequest& request) {
        const std::string type = request.header("Content-Type");
        const std::string prefix = "multipart/form-data; boundary=";
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. If the type is shorter than the prefix, substr throws and gtest reports the test
        // as failed.
        EXPECT_EQ(type.rfind(prefix, 0), 0u) << type;
        return type.substr(prefix.size());
    }
};

TEST_F(CurlHandlerTest, GetWithMutualTlsReturnsTheAnswer) {
    primary.scripted().script("/hello", Answer{200, "world", {{"X-Test", "abc"}}});
    auto request = std::make_shared<HttpRequest>(primary.url("/hello"));
    request->addHeader("userid", "alice");
    const auto response = run(request);
    ASSERT_FALSE(response->isFailed());
    EXPECT_EQ(response->getStatus(), 200);
    EXPECT_EQ(response->getBodyAsString(), "world");
    // The server sent the name as "X-Test", and the caller finds it under the lower-case form.
    EXPECT_EQ(response->getHeaders().at("x-test"), "abc");
    const LoggedRequest sent = received();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/hello");
    EXPECT_EQ(sent.header("userid"), "alice");
    EXPECT_TRUE(log.has("ResponseHandler::onFinish. Status = 200, Response size = 5"));
}

TEST_F(CurlHandlerTest, GetSendsNoBodyEvenWhenOneIsFilled) {
    auto request =
        std::make_shared<HttpRequest>(std::vector<std::string>{primary.url("/get")}, HttpMethodGet);
    request->setBody("not sent", "text/plain");
    run(request);
    const LoggedRequest sent = received();
    EXPECT_EQ(sent.body, "");
    // Neither header may appear, as either would announce a body to the server.
    EXPECT_FALSE(sent.hasHeader("Content-Length"));
    EXPECT_FALSE(sent.hasHeader("Transfer-Encoding"));
}

// Only what the request holds goes out, plus what HTTP/1.1 itself needs.
TEST_F(CurlHandlerTest, SendsTheRequestsHeadersAndNoneOfItsOwn) {
    auto request = std::make_shared<HttpRequest>(HttpMethodPost, primary.url("/post"));
    request->addHeader("devicekey", "k");
    request->setBody("{}", "application/json");
    run(request);
    const LoggedRequest sent = received();
    // The whole list of names is compared, so one header too many fails the test, for instance the
    // Accept that libcurl adds by itself. Sorting goes by byte value, which puts the lower-case
    // "devicekey" last.
    std::vector<std::string> names;
    for (const auto& header : sent.headers) {
        names.push_back(header.first);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Length", "Content-Type", "Host", "devicekey"}));
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, "{}");
}

TEST_F(CurlHandlerTest, ABodyWithoutTypeIsSentWithoutContentType) {
    auto request = std::make_shared<HttpRequest>(HttpMethodPost, primary.url("/post"));
    request->addHeader("Accept", "application/json");
    run(request);
    const LoggedRequest sent = received();
    // libcurl gives a POST a form content type unless told otherwise, so its absence has to be
    // checked. The length of 0 below still tells the server that no body follows.
    EXPECT_FALSE(sent.hasHeader("Content-Type"));
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Content-Length"), "0");
}

TEST_F(CurlHandlerTest, FirstContentTypeWins) {
    const SecureBytes bytes{'a', 'b'};
    auto request = std::make_shared<HttpRequest>(primary.url("/upload"), bytes);
    // Replaces the bytes given to the constructor but not the content type that came with them:
    // the body goes out as JSON under "application/binary".
    request->setBody("{\"a\":1}", "application/json");
    run(request);
    const LoggedRequest sent = received();
    EXPECT_EQ(sent.header("Content-Type"), "application/binary");
    EXPECT_EQ(sent.body, "{\"a\":1}");
}

TEST_F(CurlHandlerTest, PutAndDeleteSendTheirBodies) {
    for (const int method : {HttpMethodPut, HttpMethodDelete}) {
        SCOPED_TRACE(method);
        // The log holds the requests of earlier rounds too, and received accepts one entry.
        primary.requests().clear();
        auto request = std::make_shared<HttpRequest>(method, primary.url("/item"));
        request->setBody("payload", "text/plain");
        run(request);
        const LoggedRequest sent = received();
        EXPECT_EQ(sent.method, HttpRequestHandler::getMethodName(method));
        EXPECT_EQ(sent.body, "payload");
    }
}

TEST_F(CurlHandlerTest, TargetKeepsTheUrlsPathAndQueryAndAddsEncodedParameters) {
    auto request = std::make_shared<HttpRequest>(primary.url("/a/b?x=1&y=2"));
    run(request);
    // The server logs path and query apart. A query that is already part of the URL must arrive
    // unchanged.
    EXPECT_EQ(received().path, "/a/b");
    EXPECT_EQ(received().query, "x=1&y=2");

    primary.requests().clear();
    request = std::make_shared<HttpRequest>(primary.url("/p"));
    request->addParameter("version", "1.2");
    request->addParameter("q", "a b&c=d");
    run(request);
    // Parameters keep the order in which they were added, not the order of their names. A space
    // turns into "%20" and not "+", and "&" and "=" within a value are encoded so that it cannot
    // split into further parameters.
    EXPECT_EQ(received().query, "version=1.2&q=a%20b%26c%3Dd");
}

TEST_F(CurlHandlerTest, FileBodyIsTheFilesContentAndEmptyWhenTheFileIsMissing) {
    TempDir dir;
    FileUtils::writeFile(dir.file("db.bin"), std::string("\x00\x01zz", 4));
    run(std::make_shared<HttpRequest>(primary.url("/file"), dir.file("db.bin")));
    EXPECT_EQ(received().body, std::string("\x00\x01zz", 4));
    EXPECT_EQ(received().header("Content-Type"), "application/binary");

    primary.requests().clear();
    // A missing body file does not fail the request: it goes out with an empty body. A form that
    // names a missing file is treated differently and is not sent at all.
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/file"), dir.file("missing")));
    EXPECT_FALSE(response->isFailed());
    EXPECT_EQ(received().body, "");
}

TEST_F(CurlHandlerTest, FormIsSentAsMultipartPartsInNameOrder) {
    TempDir dir;
    FileUtils::writeFile(dir.file("cert.pem"), std::string("PEM\r\n"));
    // Filled out of order on purpose: the parts must come out as alpha, file, none, zeta. The
    // empty value still gets a part of its own, with no data.
    HttpRequest::FormValues values;
    values.emplace("zeta", PostFormValue("last"));
    values.emplace("alpha", PostFormValue(SecureBytes{'x', 0, 'y'}));
    values.emplace("file", PostFormValue(PostFormValue::File, dir.file("cert.pem")));
    values.emplace("none", PostFormValue(PostFormValue::Empty, ""));
    run(std::make_shared<HttpRequest>(primary.url("/form"), values));

    const LoggedRequest sent = received();
    // The boundary is read from the header, since the expected body is built around it. The file's
    // content ends in a line break of its own, which must be kept in addition to the one that
    // belongs to the delimiter.
    const std::string b = boundaryOf(sent);
    EXPECT_EQ(b.size(), 20u);
    // One line of the body per line.
    // clang-format off
    const std::string expected =
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"alpha\"\r\n" +
        "\r\n" +
        std::string("x\0y", 3) + "\r\n" +
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"file\"; filename=\"cert.pem\"\r\n" +
        "\r\n" +
        "PEM\r\n" + "\r\n" +
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"none\"\r\n" +
        "\r\n" +
        "\r\n" +
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"zeta\"\r\n" +
        "\r\n" +
        "last\r\n" +
        "--" + b + "--\r\n";
    // clang-format on
    EXPECT_EQ(sent.body, expected);
    // The size is known before sending, so the form goes out with its length and not in chunks.
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(expected.size()));
    EXPECT_TRUE(log.has("Found filePath in multiparts which points to: " + dir.file("cert.pem")));
}

TEST_F(CurlHandlerTest, SingleFileFormIsTheGzipLogUpload) {
    TempDir dir;
    // The length is explicit because of the NUL at index 3. The bytes must arrive as they are in
    // the file.
    const std::string gzip("\x1f\x8b\x08\x00\xff", 5);
    FileUtils::writeFile(dir.file("call-log.gz"), gzip);
    HttpRequest::FormValues values;
    // As the form's single part, this file is sent with a content type of "application/gzip". The
    // file parts in the forms with several parts carry none.
    values.emplace("File", PostFormValue(PostFormValue::File, dir.file("call-log.gz")));
    run(std::make_shared<HttpRequest>(primary.url("/logs"), values));

    const LoggedRequest sent = received();
    const std::string b = boundaryOf(sent);
    // clang-format off
    EXPECT_EQ(sent.body,
              "--" + b + "\r\n" +
              "Content-Disposition: form-data; name=\"File\"; filename=\"call-log.gz\"\r\n" +
              "Content-Type: application/gzip\r\n" +
              "\r\n" +
              gzip + "\r\n" +
              "--" + b + "--\r\n");
    // clang-format on
}

TEST_F(CurlHandlerTest, FormWithAMissingFileFailsBeforeSending) {
    HttpRequest::FormValues values;
    // This part is fine and comes first by name, yet the server must see nothing: the unreadable
    // file is found before anything is sent.
    values.emplace("a", PostFormValue("x"));
    values.emplace("file", PostFormValue(PostFormValue::File, "/nonexistent/cert.pem"));
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/form"), values));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    EXPECT_EQ(primary.requests().size(), 0u);
    EXPECT_TRUE(log.mentionsAtLevel(0, "File of form part 'file' cannot be read: /nonexistent/cert.pem"));
}

TEST_F(CurlHandlerTest, NonOkBodiesAreLoggedAndReachTheCaller) {
    // Both bodies are logged as response data and reach the caller. The 500 also gets an "Error
    // response" line, which the 404 must not get. An HTTP error status alone does not make a
    // response failed.
    primary.scripted().script("/fail", Answer{500, "database locked"});
    primary.scripted().script("/missing", Answer{404, "no such thing"});
    EXPECT_EQ(run(std::make_shared<HttpRequest>(primary.url("/fail")))->getStatus(), 500);
    EXPECT_TRUE(log.mentionsAtLevel(1, "Error response: 'database locked'"));
    EXPECT_TRUE(log.has("Response data: database locked"));

    const auto missing = run(std::make_shared<HttpRequest>(primary.url("/missing")));
    EXPECT_FALSE(missing->isFailed());
    EXPECT_EQ(missing->getStatus(), 404);
    EXPECT_EQ(missing->getBodyAsString(), "no such thing");
    EXPECT_TRUE(log.has("Response data: no such thing"));
    EXPECT_FALSE(log.mentions("Error response: 'no such thing'"));
}

// Activation links, endpoint rows, logos and add-ons alike: nothing but TLS is fetched,
// so no credential goes out in the clear and no unauthenticated server is believed.
TEST_F(CurlHandlerTest, EverySchemeButHttpsAndWssIsRefusedWithoutNetworkActivity) {
    // Started without TLS, so a request that went out in the clear despite its scheme would be
    // understood and logged here.
    orgserver::OrgServer plain("127.0.0.1");
    plain.start();
    plain.scripted().script("/plain", Answer{200, "clear"});
    const std::string address = "127.0.0.1:" + std::to_string(plain.port()) + "/plain";
    // The upper-case spelling is there because schemes are compared without regard to case.
    for (const std::string scheme : {"http", "HTTP", "ws", "ftp", "file"}) {
        SCOPED_TRACE(scheme);
        auto request = std::make_shared<HttpRequest>(scheme + "://" + address);
        request->addHeader("Authorization", SecureString("secret"));
        const auto response = run(request, HttpTlsConfig{});
        ASSERT_TRUE(response->isFailed());
        // The error code tells a refusal of the URL from a connection that was tried and failed.
        EXPECT_EQ(response->getError(), HttpErrorInvalidUrl);
    }
    EXPECT_EQ(plain.requests().size(), 0u);
}

TEST_F(CurlHandlerTest, WssIsTreatedLikeHttps) {
    primary.scripted().script("/socket", Answer{200, "tls"});
    const std::string wss = "wss://127.0.0.1:" + std::to_string(primary.port()) + "/socket";
    // An ordinary request with an ordinary 200 answer: the scheme leads to TLS but not to a
    // WebSocket upgrade.
    EXPECT_EQ(run(std::make_shared<HttpRequest>(wss))->getBodyAsString(), "tls");
}

// A server reachable over IPv6 alone is not reached: names resolve to IPv4 addresses only.
TEST_F(CurlHandlerTest, OnlyIpv4AddressesAreTried) {
    orgserver::OrgServer ipv6Only("::1", orgserver::TestPki::instance().mutualTls());
    try {
        // Throws where the machine has no IPv6 loopback to listen on. The test is then skipped, as
        // it could prove nothing.
        ipv6Only.start();
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ipv6Only.scripted().script("/ok", Answer(200, "ok"));
    // "localhost" commonly stands for ::1 as well as 127.0.0.1. This server listens on ::1 alone,
    // so if that address were tried, the request would show up in its log.
    const std::string url = "https://localhost:" + std::to_string(ipv6Only.port()) + "/ok";
    const auto response = run(std::make_shared<HttpRequest>(url));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    EXPECT_EQ(ipv6Only.requests().size(), 0u);
}

TEST_F(CurlHandlerTest, InvalidUrlsGiveCodeThreeWithoutNetworkActivity) {
    // In turn: no scheme, no host, an empty scheme and a port that is not a number.
    for (const std::string url :
         {"127.0.0.1/x", "https:///x", "://127.0.0.1/x", "https://127.0.0.1:http/x"}) {
        SCOPED_TRACE(url);
        const auto response = run(std::make_shared<HttpRequest>(url));
        ASSERT_TRUE(response->isFailed());
        EXPECT_EQ(response->getError(), HttpErrorInvalidUrl);
        EXPECT_TRUE(log.has("Url: '" + url + "' is not valid"));
    }
    // The log is not cleared between the rounds, so this one check covers all the URLs.
    EXPECT_EQ(primary.requests().size(), 0u);
}

TEST_F(CurlHandlerTest, StopRunningEndsAHangingExchangeWithinTwoSeconds) {
    // Far beyond the two seconds allowed below, so that the stop and not a timeout must end the
    // exchange.
    CurlTransfer::setTimeouts({seconds(30), seconds(30)});
    primary.scripted().script("/hang", Answer::hanging());
    CurlHandler engine(clientTls());
    // execute blocks until the request ends, hence the second thread; std::launch::async rules out
    // a deferred call that would not start before get(). The task uses engine by reference. The
    // future is declared after it and so destroyed first, and its destructor waits for the task,
    // which keeps engine alive long enough even if an ASSERT leaves the test early.
    auto result = std::async(std::launch::async, [&] {
        return engine.execute(std::make_shared<HttpRequest>(primary.url("/hang")));
    });
    // Waits until the server has the request, so that the stop meets an exchange under way and not
    // one still to begin.
    ASSERT_TRUE(primary.requests().waitForSize(1, seconds(10)));
    const auto stopped = std::chrono::steady_clock::now();
    engine.stopRunning();
    // Checked before get(), which would wait without limit.
    ASSERT_EQ(result.wait_for(seconds(2)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, seconds(2));
    const auto response = result.get();
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    EXPECT_TRUE(log.has("CurlHandler::stopRunning"));
}

// An engine serves one request: a stop before its exchange began ends it without one.
TEST_F(CurlHandlerTest, StopRunningBeforeTheExchangeEndsTheRequestWithoutNetworkActivity) {
    CurlHandler engine(clientTls());
    // The engine remembers the stop: the execute below does not reset it. The path is scripted
    // with a 200, so a request that went out all the same would succeed and be noticed.
    engine.stopRunning();
    EXPECT_TRUE(log.has("CurlHandler::stopRunning"));
    primary.scripted().script("/after", Answer{200, "fine"});
    const auto response = engine.execute(std::make_shared<HttpRequest>(primary.url("/after")));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    EXPECT_EQ(primary.requests().size(), 0u);
}

// The retries and the fail-over to the second server are part of the request: a stop
// ends them too, at once, and no later attempt reaches a server.
TEST_F(CurlHandlerTest, StopRunningEndsTheRetriesAndTheFailoverAsWell) {
    CurlTransfer::setTimeouts({seconds(30), seconds(30)});
    primary.scripted().script("/hang", Answer::hanging());
    second.scripted().script("/hang", Answer::hanging());
    CurlHandler engine(clientTls());
    // The last URL of the list is tried first: primary stands second and gets the request, while
    // the server called second would be the fail-over.
    auto request = std::make_shared<HttpRequest>(std::vector<std::string>{second.url("/hang"), primary.url("/hang")});
    // Leaves further attempts open on both servers, so that there is something for the stop to cut
    // off.
    request->setRetries(3);
    auto result = std::async(std::launch::async, [&] { return engine.execute(request); });
    ASSERT_TRUE(primary.requests().waitForSize(1, seconds(10)));
    engine.stopRunning();
    // Ten seconds are less than a single timeout of 30, so one more hanging attempt would already
    // fail this check.
    ASSERT_EQ(result.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get()->getError(), HttpErrorRequestFailed);
    EXPECT_EQ(primary.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 0u);
    EXPECT_FALSE(log.mentions("We try again"));
}

// Hostile answers: too long a body, one without end, one dripped out too slowly for the
// low-speed limit to notice. Each ends the attempt with 4, none is held whole.
TEST_F(CurlHandlerTest, AnswersBeyondTheRequestsLimitsEndTheAttempt) {
    // Four times the limit of 1024 bytes used below, while "/fits" has exactly 1024 and must pass:
    // the limit itself is still allowed.
    primary.scripted().script("/long", Answer{200, std::string(4096, 'x')});
    primary.scripted().script("/fits", Answer{200, std::string(1024, 'x')});
    primary.route("GET", "/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/binary", [](std::size_t, httplib::DataSink& sink) {
            const std::string chunk(4096, 'e');
            // The provider is called again for as long as it returns true and never reports an
            // end, so the body stops when the client drops the connection and the write fails.
            return sink.write(chunk.data(), chunk.size());
        });
    });
    // Two bytes every 200 ms for six seconds: well above the low-speed limit of one byte a second.
    primary.route("GET", "/drip", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            // The offset counts the bytes already sent. At two bytes a call, 60 is reached after
            // 30 calls of 200 ms each, which makes the six seconds.
            if (offset >= 60) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(milliseconds(200));
            return sink.write("dr", 2);
        });
    });
    // Each failing case passes one limit and stays within the other. "/long" and "/endless" go
    // over the size, while "/drip" sends just 60 bytes in all but needs six seconds against a
    // deadline of two.
    const struct {
        const char* path;
        HttpRequest::Limits limits;
        bool fails;
    } cases[] = {
        {"/fits", {1024, seconds(10)}, false},
        {"/long", {1024, seconds(10)}, true},
        {"/endless", {1 << 20, seconds(10)}, true},
        {"/drip", {1 << 20, seconds(2)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = std::make_shared<HttpRequest>(primary.url(c.path));
        request->setLimits(c.limits);
        const auto response = run(request);
        EXPECT_EQ(response->isFailed(), c.fails);
        if (c.fails) {
            EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
        } else {
            // The body that just fits must also arrive uncut.
            EXPECT_EQ(response->getBody()->size(), 1024u);
        }
    }
    EXPECT_TRUE(log.mentionsAtLevel(0, "The answer is longer than 1024 bytes"));
    // The 1048576 is the limit of 1 << 20 given to "/endless". "/drip" has the same limit but runs
    // into its deadline.
    EXPECT_TRUE(log.mentionsAtLevel(0, "The answer is longer than 1048576 bytes"));
}

TEST_F(CurlHandlerTest, RequestsHaveLimitsOfTheirKind) {
    // A request made from a URL alone takes the default limits, until setLimits replaces them as
    // in the test above.
    const HttpRequest request(primary.url("/any"));
    EXPECT_EQ(request.getLimits().maxResponseBytes, HttpRequest::kDefaultLimits.maxResponseBytes);
    EXPECT_EQ(request.getLimits().deadline, HttpRequest::kDefaultLimits.deadline);
    EXPECT_LT(HttpRequest::kSmallAnswerLimits.maxResponseBytes, HttpRequest::kDefaultLimits.maxResponseBytes);
}

// Line breaks or a NUL in a header would add headers of the caller's choosing or cut one
// short: such a request ends with 4 before anything is sent.
TEST_F(CurlHandlerTest, HeadersWithLineBreaksOrNulAreRefusedBeforeSending) {
    primary.scripted().script("/echo", Answer{200, "ok"});
    // Names are tested as well as values, since both are written into the same header line. A
    // colon in a name would end the name early. The strings with a NUL need an explicit length, 7
    // and 5, or they would be cut at that point and look harmless.
    const struct {
        const char* name;
        std::string header;
        std::string value;
    } cases[] = {
        {"LF in the value", "devicekey", "abc\nX-Injected: 1"},
        {"CR LF in the value", "devicekey", "abc\r\nX-Injected: 1"},
        {"NUL in the value", "devicekey", std::string("abc\0def", 7)},
        {"CR LF in the name", "X-A\r\nX-Injected", "1"},
        {"colon in the name", "X-A: 1\r\nX", "1"},
        {"NUL in the name", std::string("X-A\0B", 5), "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = std::make_shared<HttpRequest>(primary.url("/echo"));
        request->addHeader(c.header, SecureString(c.value));
        // With retries allowed, the refusal must hold for the further attempts too: the count of
        // requests after the loop has to be 0.
        request->setRetries(2);
        const auto response = run(request);
        ASSERT_TRUE(response->isFailed());
        EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
    }
    EXPECT_EQ(primary.requests().size(), 0u);
}

// A form or file name (a call id names the call-log file) cannot end its parameter, add
// part headers or content: quote, CR and LF are percent-encoded.
TEST_F(CurlHandlerTest, FormAndFileNamesCannotAddPartHeadersOrParts) {
    TempDir dir;
    // Put unescaped between the quotes of the filename parameter, this would end it and add a
    // second name and file name.
    const std::string hostileFile = "a\"; name=\"x\"; filename=\"forged";
    // Asserted because a file that could not be created would make the form fail before sending,
    // and there would be no request to inspect.
    ASSERT_TRUE(FileUtils::writeFile(dir.file(hostileFile), std::string("data")));
    HttpRequest::FormValues values;
    // Quote, CR and LF turn into "%22", "%0D" and "%0A", so the name arrives as "n%22%0D%0AX: 1"
    // on a single line. The colon and the space stay as they are.
    values.emplace("n\"\r\nX: 1", PostFormValue("v"));
    values.emplace("file", PostFormValue(PostFormValue::File, dir.file(hostileFile)));
    run(std::make_shared<HttpRequest>(primary.url("/form"), values));

    const LoggedRequest sent = received();
    const std::string b = boundaryOf(sent);
    // clang-format off
    EXPECT_EQ(sent.body,
              "--" + b + "\r\n" +
              "Content-Disposition: form-data; name=\"file\"; filename=\"a%22; name=%22x%22; filename=%22forged\"\r\n" +
              "\r\n" +
              "data\r\n" +
              "--" + b + "\r\n" +
              "Content-Disposition: form-data; name=\"n%22%0D%0AX: 1\"\r\n" +
              "\r\n" +
              "v\r\n" +
              "--" + b + "--\r\n");
    // clang-format on

    HttpRequest::FormValues withNul;
    // A NUL in a name is not encoded but refused, and the form is not sent. The count below stays
    // at 1, which is the form sent before.
    withNul.emplace(std::string("a\0b", 3), PostFormValue("v"));
    const auto refused = run(std::make_shared<HttpRequest>(primary.url("/form"), withNul));
    ASSERT_TRUE(refused->isFailed());
    EXPECT_EQ(primary.requests().size(), 1u);
}

TEST_F(CurlHandlerTest, AServerThatNeverAnswersTimesOut) {
    // The first value covers connecting, the second waiting for an answer. Ending in less than
    // five seconds shows that the second one took effect, as the connection itself succeeds here.
    CurlTransfer::setTimeouts({seconds(5), seconds(1)});
    primary.scripted().script("/hang", Answer::hanging());
    const auto started = std::chrono::steady_clock::now();
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/hang")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(5));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
}

// A listening socket that is never accepted from: the TCP connection completes in the
// kernel, the TLS handshake never does.
TEST_F(CurlHandlerTest, AServerThatNeverShakesHandsTimesOut) {
    // The port is left at 0 in the zeroed address, so the kernel picks a free one at bind.
    // getsockname then writes it back into address, from where the URL takes it with ntohs, since
    // it is kept in network byte order.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    socklen_t length = sizeof address;
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

    // Here the connect timeout is the short one. It must include the TLS handshake, because TCP is
    // already connected by then; if it did not, the request would hang for up to 30 seconds and
    // miss the limit of three.
    CurlTransfer::setTimeouts({milliseconds(700), seconds(30)});
    const auto started = std::chrono::steady_clock::now();
    const auto response = run(
        std::make_shared<HttpRequest>("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(3));
    ASSERT_TRUE(response->isFailed());
    // Closed after the request has ended. Closing it earlier would let the connection fail at once
    // and leave the timeout untested.
    close(silent);
}

} // namespace
} // namespace vantorel::test
