/*
 * Checks how a request is put together from endpoint rows and stored credentials. The fixture's
 * tests add rows to a table, ask the provider for a request by functionality name or by URL, and
 * read method, URLs and headers back from the result. Provider and test share the loader and the
 * credentials object, so a change made after the provider was built shows in the next request. The
 * last test asks the loader alone about rows of another domain.
 */
#include "http/WebRequestProvider.h"

#include "EndpointTable.h"
#include "LogLines.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "http/HttpMethod.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

class WebRequestProviderTest : public LoggedTest {
protected:
    // The address is stored whole, while the tests expect just "alice", the part before the @, in
    // the userid header.
    WebRequestProviderTest() { credentials->setCredentials("alice@example.org", "secret", "device-1"); }

    static std::string header(const std::shared_ptr<HttpRequest>& request, const std::string& name) {
        const HttpRequest::Headers headers = request->getHeaders();
        const auto found = headers.find(name);
        return found == headers.end() ? "<none>" : std::string(found->second.begin(), found->second.end());
    }

    // The table has to come before the provider, whose initialiser calls table.loader(); members
    // are built in this order and destroyed in reverse.
    EndpointTable table;
    std::shared_ptr<KeysAndCertificatesHandler> credentials =
        std::make_shared<KeysAndCertificatesHandler>(nullptr);
    WebRequestProvider provider{table.loader(), credentials};
};

TEST_F(WebRequestProviderTest, RowsGiveOneRequestWithEveryUrlAndOnlyExactGetIsGet) {
    struct Case {
        const char* method;
        int expected;
    };
    // The lower-case "get" shows that the comparison respects case; it ends up as POST just like
    // the unrelated "PUT".
    for (const Case& c : {Case{"POST", HttpMethodPost}, Case{"GET", HttpMethodGet},
                          Case{"get", HttpMethodPost}, Case{"PUT", HttpMethodPost}}) {
        SCOPED_TRACE(c.method);
        // The table lives through the whole loop, so each case has a name of its own; under one
        // shared name the second case would already find four URLs instead of two.
        const std::string functionality = std::string("f-") + c.method;
        table.add(functionality, c.method, "https://vrmq01.example.org/" + functionality);
        table.add(functionality, c.method, "https://vrmq02.example.org/" + functionality);
        const auto request = provider.createRequest(functionality);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->getMethod(), c.expected);
        // Tried from the back: the primary server first.
        EXPECT_EQ(request->getUrls(),
                  (std::vector<std::string>{"https://vrmq02.example.org/" + functionality,
                                            "https://vrmq01.example.org/" + functionality}));
    }
}

TEST_F(WebRequestProviderTest, RequestsCarryTheCredentialsWithTheUserPartAsUserId) {
    table.add("registration", "POST", "https://vrmq01.example.org/register");
    // A request from a table row and one for a given URL must carry the same three credentials and
    // no version header.
    for (const auto& request : {provider.createRequest("registration"),
                                provider.createRequestForUrl(HttpMethodGet, "https://x.example.org/logo")}) {
        ASSERT_TRUE(request);
        EXPECT_EQ(header(request, "userid"), "alice");
        EXPECT_EQ(header(request, "password"), "secret");
        EXPECT_EQ(header(request, "devicekey"), "device-1");
        EXPECT_EQ(header(request, "version"), "<none>");
    }
}

TEST_F(WebRequestProviderTest, CredentialsKeepHeadersAlreadySet) {
    auto request = std::make_shared<HttpRequest>("https://x.example.org/");
    request->addHeader("userid", SecureString("someone-else"));
    provider.addCredentials(request);
    EXPECT_EQ(header(request, "userid"), "someone-else");
    // One header that is already there does not keep the missing ones from being added.
    EXPECT_EQ(header(request, "devicekey"), "device-1");
}

TEST_F(WebRequestProviderTest, WithoutAStoredUserIdTheUserIdHeaderIsEmpty) {
    credentials->setCredentials("", "secret", "device-1");
    EXPECT_EQ(header(provider.createRequestForUrl(HttpMethodGet, "https://x.example.org/"), "userid"), "");
}

TEST_F(WebRequestProviderTest, CertificateVerificationCarriesTheVersionHeader) {
    table.add("certificateVerification", "POST", "https://vrmq01.example.org/verify");
    const auto request = provider.createRequest("certificateVerification");
    ASSERT_TRUE(request);
    EXPECT_EQ(header(request, "version"), "1-1");
    // Three credential headers plus version make four, so an extra header would show here too.
    EXPECT_EQ(request->getHeaders().size(), 4u);
}

TEST_F(WebRequestProviderTest, UnknownFunctionalitiesGiveNoRequestExceptTheCallReportStatus) {
    EXPECT_FALSE(provider.createRequest("registration"));
    EXPECT_TRUE(log.mentionsAtLevel(1, "No endpoint found for registration"));

    // The table is still empty at this point, so this URL is built without a row.
    const auto report = provider.createRequest("callReportStatus");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->getMethod(), HttpMethodPost);
    EXPECT_EQ(report->getUrls(),
              std::vector<std::string>{"https://vrmq01.example.org/vrmq/call/report-status"});
    EXPECT_EQ(header(report, "devicekey"), "device-1");

    // Replaces just the first label of the host: vrmq01.example.org becomes primary.example.org,
    // and the path stays.
    provider.setPrimaryHostLabel("primary");
    EXPECT_EQ(provider.createRequest("callReportStatus")->getUrls(),
              std::vector<std::string>{"https://primary.example.org/vrmq/call/report-status"});
}

TEST_F(WebRequestProviderTest, GetUrlGivesTheFirstRowAsStored) {
    table.add("attachmentUpload", "POST", "https://vrmq02.example.org/upload");
    table.add("attachmentUpload", "POST", "https://vrmq01.example.org/upload");
    // Insertion order decides here, whereas createRequest() lists the URLs from the back and would
    // put vrmq01 first for these rows.
    EXPECT_EQ(provider.getUrl("attachmentUpload"), "https://vrmq02.example.org/upload");
    EXPECT_EQ(provider.getUrl("lime"), "");
}

TEST_F(WebRequestProviderTest, WithoutDatabaseOrLoaderNothingIsKnown) {
    // The row exists before the database is taken away, so the missing request comes from the
    // missing database and not from an empty table.
    table.add("registration", "POST", "https://vrmq01.example.org/register");
    table.loader()->setDatabase(nullptr);
    EXPECT_FALSE(provider.createRequest("registration"));
    EXPECT_EQ(table.loader()->getMethod("registration"), HttpMethodPost);
    EXPECT_EQ(table.loader()->getDomain(), "");

    WebRequestProvider withoutLoader(credentials);
    EXPECT_FALSE(withoutLoader.createRequest("registration"));
    EXPECT_EQ(withoutLoader.getUrl("registration"), "");
}

TEST(ServerEndpointLoader, RowsOfOtherDomainsAreNotTheAccounts) {
    EndpointTable table("example.org");
    table.database()->executeQuery("INSERT INTO server_endpoints (domain, functionality, method, url) VALUES "
                                   "('other.org', 'lime', 'GET', 'x');");
    EXPECT_TRUE(table.loader()->getUrls("lime").empty());
    // The same functionality under the table's own domain gives one URL, so the row of other.org
    // stays out even when there is a match.
    table.add("lime", "GET", "https://lime.example.org/");
    EXPECT_EQ(table.loader()->getUrls("lime"), std::vector<std::string>{"https://lime.example.org/"});
}

} // namespace
} // namespace vantorel::test
