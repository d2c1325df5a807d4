/*
 * Checks how HttpRequest derives its method, body and headers from its constructors, encodes its
 * query and orders its URLs. getUrls returns a list meant to be used up from the back, so back()
 * is the URL tried first. setFailingUrl reduces a URL to its host and stores that statically,
 * which changes the order for other requests as well. The fixture therefore clears the host before
 * and after each test.
 */
#include "http/HttpRequest.h"

#include "LogLines.h"
#include "SecureText.h"
#include "http/HttpMethod.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

class HttpRequestTest : public LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        HttpRequest::clearFailingHost();
    }
    void TearDown() override { HttpRequest::clearFailingHost(); }
};

TEST_F(HttpRequestTest, ConstructorsSetMethodBodyAndContentType) {
    const std::string url = "https://a.example/x";
    const HttpRequest get(url);
    EXPECT_EQ(get.getMethod(), HttpMethodGet);
    EXPECT_TRUE(get.getHeaders().empty());
    EXPECT_EQ(HttpRequest(std::vector<std::string>{url}).getMethod(), HttpMethodGet);
    // A single URL follows the method, while a list of URLs comes before it.
    EXPECT_EQ(HttpRequest(HttpMethodDelete, url).getMethod(), HttpMethodDelete);
    EXPECT_EQ(HttpRequest(std::vector<std::string>{url}, HttpMethodPut).getMethod(), HttpMethodPut);

    const HttpRequest bytes(url, SecureBytes{1, 2});
    EXPECT_EQ(bytes.getMethod(), HttpMethodPost);
    EXPECT_EQ(bytes.getBody(), (SecureBytes{1, 2}));
    EXPECT_EQ(plain(bytes.getHeaders().at("Content-Type")), "application/binary");
    // The third argument replaces the default type, and the header is set even for an empty body.
    EXPECT_EQ(plain(HttpRequest(url, SecureBytes{}, "text/csv").getHeaders().at("Content-Type")), "text/csv");

    // A std::string as second argument is the path of a file to send, not the text of a body.
    const HttpRequest file(url, std::string("/tmp/db.sqlite"));
    EXPECT_EQ(file.getMethod(), HttpMethodPost);
    EXPECT_EQ(file.getFilePath(), "/tmp/db.sqlite");
    EXPECT_EQ(plain(file.getHeaders().at("Content-Type")), "application/binary");

    const HttpRequest form(url, HttpRequest::FormValues{{"f", PostFormValue(PostFormValue::File, "/x")}});
    EXPECT_EQ(form.getMethod(), HttpMethodPost);
    EXPECT_TRUE(form.getFormValues().at("f").isFile());
    // Unlike bytes and files, a form presets no Content-Type.
    EXPECT_TRUE(form.getHeaders().empty());

    const HttpRequest data(url, std::map<std::string, SecureString>{{"csr", "PEM"}, {"id", "7"}});
    ASSERT_EQ(data.getFormValues().size(), 2u);
    // Plain strings become data fields, never file fields, whatever they contain.
    EXPECT_TRUE(data.getFormValues().at("csr").isData());
    EXPECT_EQ(data.getFormValues().at("id").toString(), "7");
    EXPECT_EQ(data.getRetries(), 0);
}

TEST_F(HttpRequestTest, AHeaderKeepsItsFirstValue) {
    HttpRequest request("https://a.example/x", SecureBytes{'x'});
    // The constructor has already set a Content-Type, so the type given here is dropped while the
    // body is replaced. The request ends up with "{}" under application/binary.
    request.setBody("{}", "application/json");
    request.addHeaders({{"Content-Type", "text/plain"}, {"userid", "bob"}});
    request.addHeader("userid", "eve");
    const HttpRequest::Headers headers = request.getHeaders();
    EXPECT_EQ(plain(headers.at("Content-Type")), "application/binary");
    EXPECT_EQ(plain(headers.at("userid")), "bob");
    EXPECT_EQ(request.getBody(), (SecureBytes{'{', '}'}));
}

TEST_F(HttpRequestTest, QueryStringJoinsParametersInOrderPercentEncoded) {
    HttpRequest request("https://a.example/x");
    // The question mark belongs to the result and is left out when there are no parameters, so the
    // string can be appended to a URL as it is.
    EXPECT_EQ(request.getQueryString(), "");
    request.addParameter("version", "2.4");
    EXPECT_EQ(request.getQueryString(), "?version=2.4");
    request.addParameter("time stamp", "a b&c=d#e/f+~");
    request.addParameter("utf8", "\xc3\xa4");
    // Parameters keep the order in which they were added; sorted, "version" would come last. A
    // space becomes %20 and not "+", a literal "+" becomes %2B, "~" stays as it is, and the two
    // UTF-8 bytes are encoded one by one in upper-case hex.
    EXPECT_EQ(request.getQueryString(), "?version=2.4&time%20stamp=a%20b%26c%3Dd%23e%2Ff%2B~&utf8=%C3%A4");
}

TEST_F(HttpRequestTest, UrlsAreTriedInAscendingByteOrderFromTheBack) {
    const HttpRequest request(
        std::vector<std::string>{"https://b/x", "https://a/x", "https://a/xy", "https://c"});
    EXPECT_EQ(request.getUrls(),
              (std::vector<std::string>{"https://c", "https://b/x", "https://a/xy", "https://a/x"}));
}

TEST_F(HttpRequestTest, UrlsOnTheFailingHostAreTriedLast) {
    const std::string primary = "https://srv01.example.org/key?user=1";
    const std::string second = "https://srv02.example.org/key?user=1";
    HttpRequest request(std::vector<std::string>{second, primary});
    EXPECT_EQ(request.getUrls().back(), primary);

    // The added parameter does not matter, since just the host is kept and compared.
    request.setFailingUrl(primary + "&version=3");
    EXPECT_EQ(HttpRequest::getFailingHost(), "srv01.example.org");
    EXPECT_EQ(request.getUrls().back(), second);
    EXPECT_TRUE(log.has("Failing url: https://srv01.example.org/key?user=***&version=***"));
    EXPECT_TRUE(log.has("Failing host: srv01.example.org"));

    // Every other request shares the failing host.
    const HttpRequest other(
        std::vector<std::string>{"https://srv01.example.org/b", "https://srv02.example.org/a"});
    // By sorting alone srv01 would be at the back here.
    EXPECT_EQ(other.getUrls().back(), "https://srv02.example.org/a");

    HttpRequest::clearFailingHost();
    // The order is worked out on each call of getUrls, so an existing request follows a change of
    // the failing host at once.
    EXPECT_EQ(request.getUrls().back(), primary);
}

// The failing host is found by a plain substring search, anywhere in the URL.
TEST_F(HttpRequestTest, FailingHostMatchesAsASubstring) {
    HttpRequest request(
        std::vector<std::string>{"https://a.org/?mirror=b.org", "https://b.org/x", "https://c.org/"});
    request.setFailingUrl("b.org/anything");
    // Descending order alone would give c, b, a. The two URLs that contain "b.org" move to the
    // front, the one on a.org because of its query, so c.org is now tried first.
    EXPECT_EQ(request.getUrls(),
              (std::vector<std::string>{"https://b.org/x", "https://a.org/?mirror=b.org", "https://c.org/"}));
}

TEST_F(HttpRequestTest, AFailingUrlWithABadPortLeavesTheFailingHost) {
    HttpRequest request("https://a.org/");
    // Sets a host first, so that keeping the old value can be told apart from clearing it.
    request.setFailingUrl("https://a.org/");
    request.setFailingUrl("https://b.org:port/");
    EXPECT_EQ(HttpRequest::getFailingHost(), "a.org");
    EXPECT_TRUE(log.mentionsAtLevel(1, "Failing url not parsed"));
}

TEST_F(HttpRequestTest, DestructorLogsTheFirstUrl) {
    { HttpRequest request(std::vector<std::string>{"https://z/1", "https://a/2"}); }
    { HttpRequest none(std::vector<std::string>{}); }
    // Both requests were destroyed at the end of their own braces, so their lines are already
    // logged. With an empty URL list the prefix is logged without a URL.
    EXPECT_TRUE(log.has("~HttpRequest: https://z/1"));
    EXPECT_TRUE(log.has("~HttpRequest: "));
}

} // namespace
} // namespace vantorel::test
