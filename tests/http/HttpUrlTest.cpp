/*
 * Runs tables of URLs through HttpUrl::parse, which returns an empty optional for an invalid one,
 * and compares the parts it finds. The parts are kept as written, without decoding or normalising,
 * and getUrlPort adds the scheme's default where no port was given. getUrlForLog takes the raw
 * string instead and hides the query's values.
 */
#include "http/HttpUrl.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(HttpUrl, PartsOfValidUrls) {
    const struct {
        std::string url, scheme, host;
        int port, effectivePort;
        std::string path, query, target;
    } cases[] = {
        {"https://srv01.example.org/a/b?x=1&y=2", "https", "srv01.example.org", 0, 443, "a/b", "x=1&y=2",
         "a/b?x=1&y=2"},
        {"http://h:8080", "http", "h", 8080, 8080, "", "", ""},
        {"wss://h/socket", "wss", "h", 0, 443, "socket", "", "socket"},
        {"ws://h/", "ws", "h", 0, 80, "", "", ""},
        {"ftp://h/f", "ftp", "h", 0, 80, "f", "", "f"},
        {"HTTPS://h:1/p", "HTTPS", "h", 1, 1, "p", "", "p"},
        {"https://user:secret@h:444/p", "https", "h", 444, 444, "p", "", "p"},
        {"https://h?q=1#frag", "https", "h", 0, 443, "", "q=1", "?q=1"},
        {"https://h/p#a?b", "https", "h", 0, 443, "p", "", "p"},
        {"https://h:/p", "https", "h", 0, 443, "p", "", "p"},
        {"https://[::1]:8443/p", "https", "[::1]", 8443, 8443, "p", "", "p"},
        {"https://h/a%20b/../c?x=%41", "https", "h", 0, 443, "a%20b/../c", "x=%41", "a%20b/../c?x=%41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<HttpUrl> url = HttpUrl::parse(c.url);
        // Has to be an ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(getUrlPort(*url), c.effectivePort);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
        EXPECT_EQ(url->getPathWithQuery(), c.target);
    }
}

TEST(HttpUrl, InvalidUrls) {
    // Port 0 is refused when written out, though the field holds 0 when there is none. An empty
    // port after the colon is accepted, as in the table above, but a missing host is not, even
    // behind user info.
    for (const std::string url :
         {"", "h/p", "//h/p", "://h/p", "https://", "https:///p", "https://:443/p", "https://h:x/p",
          "https://h:0/p", "https://h:65536/p", "https://h:-1/p", "https://user@/p"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(HttpUrl::parse(url).has_value());
    }
}

TEST(HttpUrl, TlsSchemesInAnyCase) {
    // "httpss" shows that the whole scheme is compared and not just its beginning.
    for (const auto& [scheme, tls] : std::initializer_list<std::pair<std::string, bool>>{{"https", true},
                                                                                         {"wss", true},
                                                                                         {"HttpS", true},
                                                                                         {"WSS", true},
                                                                                         {"http", false},
                                                                                         {"ws", false},
                                                                                         {"httpss", false}}) {
        SCOPED_TRACE(scheme);
        EXPECT_EQ(HttpUrl::parse(scheme + "://h/")->usesTls(), tls);
    }
}

TEST(HttpUrl, TheLogShowsOnlyTheNamesOfTheQuerysParameters) {
    // A value starts at the first "=", so "c=x=y" becomes "c=***". An empty value is masked too,
    // which hides that it was empty, and "flag" stays because it has no value. The fragment is
    // dropped before the query is looked for.
    for (const auto& [url, shown] : std::initializer_list<std::pair<std::string, std::string>>{
             {"https://h/p", "https://h/p"},
             {"https://h/vrmq/provisioning?invite=inv-42", "https://h/vrmq/provisioning?invite=***"},
             {"https://h/p?a=1&b=&flag&c=x=y", "https://h/p?a=***&b=***&flag&c=***"},
             {"https://h/p?", "https://h/p?"},
             {"https://h/p?a=1#frag=2", "https://h/p?a=***"},
             {"https://h/p#frag?a=1", "https://h/p"}}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(getUrlForLog(url), shown);
    }
}

} // namespace
} // namespace vantorel
