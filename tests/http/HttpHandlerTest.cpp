#include "http/HttpHandler.h"

#include "CallLogEndpoints.h"
#include "EndpointTable.h"
#include "QueueTicker.h"
#include "RecordingSenders.h"
#include "StandInTest.h"
#include "TempDir.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "http/HttpMethod.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vantorel::test {
namespace {

using orgserver::Answer;
using orgserver::CallLogEndpoints;
using orgserver::LoggedRequest;

// The length has to be given because the fourth byte is zero; without it the string would end
// after three bytes.
const std::string gzipLog("\x1f\x8b\x08\x00 recorded lines", 20);

class HttpHandlerTest : public StandInTest {
protected:
    // The user is set with its domain, while the server is installed with plain "alice": the
    // userid header carries only the part before the "@". The members already exist when this body
    // runs, so the log file can be written into the temporary directory.
    HttpHandlerTest() {
        credentials->setCredentials("alice@example.org", "secret", "device-1");
        FileUtils::writeFile(logFile, gzipLog);
    }

    void SetUp() override {
        StandInTest::SetUp();
        callLogs = CallLogEndpoints::install(primary, {"alice", "secret", "device-1"});
        table.add("attachmentUpload", "POST", primary.url(CallLogEndpoints::kUploadPath));
    }

    // The form value holds the file's path, not its contents, so a path to a missing file can be
    // passed too.
    static UploadItemReqPtr callLogItem(const std::string& path) {
        return std::make_shared<UploadItemReq>(
            "attachmentUpload", "",
            UploadItemReq::FormValues{{"File", PostFormValue(PostFormValue::File, path)}});
    }

    // Uploads with both callbacks, which the journal records as "done" or the code.
    void upload(const UploadItemReqPtr& item) {
        // The callbacks use the fixture's journal from the client's threads, or within this very
        // call when the upload cannot be made.
        handler.uploadItemToServer(
            item, [this] { journal.add("done"); }, [this](int code) { journal.add(std::to_string(code)); });
    }

    // The one answer the application got.
    UploadItemRespPtr answer() {
        // The events are not cleared between calls, so a test can use this for just one
        // handleUploadItemRequest. On failure it returns null, which callers must check before
        // they use the answer.
        EXPECT_TRUE(eventually([this] { return !events->all().empty(); }));
        const auto answers = events->of<UploadItemResp>();
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? nullptr : answers.front();
    }

    LoggedRequest onlyRequest(const std::string& path) {
        const auto requests = primary.requests().forPath(path);
        EXPECT_EQ(requests.size(), 1u);
        // An empty entry keeps the test running after the failed expectation, where front() on an
        // empty list would be undefined.
        return requests.empty() ? LoggedRequest{} : requests.front();
    }

    // The order of the members matters. Each one is built from those above it: the log file's path
    // from the directory, the provider from table and credentials, the handler from client,
    // provider and events. Destruction runs backwards, so the ticker goes before the client it
    // checks, and the journal and events outlast the handler.
    TempDir dir;
    const std::string logFile = dir.file("call-42.log.gz");
    EndpointTable table;
    std::shared_ptr<KeysAndCertificatesHandler> credentials =
        std::make_shared<KeysAndCertificatesHandler>(nullptr);
    std::shared_ptr<WebRequestProvider> provider =
        std::make_shared<WebRequestProvider>(table.loader(), credentials);
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    Journal journal;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(clientTls());
    HttpHandler handler{client, provider, events};
    QueueTicker ticker{*client};
    std::shared_ptr<CallLogEndpoints> callLogs;
};

TEST_F(HttpHandlerTest, CallLogUploadIsAnsweredWithTheReportOfTheStoredFileAndCarriesTheCredentials) {
    handler.handleUploadItemRequest(callLogItem(logFile));
    const UploadItemRespPtr response = answer();
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->getSuccess());
    // The report is built from the server's answer: the name of the stored file and the id it was
    // stored under.
    EXPECT_EQ(response->getReport(), R"({"Call id":"call-42.log.gz","Log file":"00000001"})");
    const LoggedRequest sent = onlyRequest(CallLogEndpoints::kUploadPath);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("userid"), "alice");
    EXPECT_EQ(sent.header("password"), "secret");
    EXPECT_EQ(sent.header("devicekey"), "device-1");
    // A form upload is made without an item id, so no identifier header is sent.
    EXPECT_FALSE(sent.hasHeader("identifier"));
}

TEST_F(HttpHandlerTest, SuccessfulUploadReportsTheStoredCallLog) {
    // A scripted answer takes precedence over the installed call log service. The report is picked
    // out of the surrounding text: "call-42" from the file-name element and "0a1b2c" from behind
    // "load/" in the link.
    primary.scripted().script(
        CallLogEndpoints::kUploadPath,
        Answer(200, "<html><file-name>call-42</file-name> https://x/load/0a1b2c</html>"));
    handler.handleUploadItemRequest(callLogItem(logFile));
    const UploadItemRespPtr response = answer();
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->getSuccess());
    EXPECT_EQ(response->getReport(), R"({"Call id":"call-42","Log file":"0a1b2c"})");
}

TEST_F(HttpHandlerTest, RefusedUploadsAreAnsweredWithTheirStatus) {
    callLogs->refuseAsTooLarge(true);
    handler.handleUploadItemRequest(callLogItem(logFile));
    const UploadItemRespPtr response = answer();
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->getSuccess());
    EXPECT_EQ(response->getReport(), "");

    // The event says only that the upload failed, while the error callback gets the HTTP status,
    // here 413.
    upload(callLogItem(logFile));
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front(), "413");
}

TEST_F(HttpHandlerTest, WrongCredentialsAreRefusedByTheServer) {
    // The provider shares this object and reads it when it makes a request, so a change after
    // construction still takes effect.
    credentials->setCredentials("mallory@example.org", "secret", "device-1");
    upload(callLogItem(logFile));
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front(), "401");
}

TEST_F(HttpHandlerTest, DataGoesAsBinaryToThePathSuffixWithTheIdentifier) {
    // The item's second argument, "abc", becomes an extra path segment behind the endpoint's URL;
    // the third, "item-7", becomes the identifier header.
    const std::string target = std::string(CallLogEndpoints::kUploadPath) + "/abc";
    primary.scripted().script(target, Answer(200));
    upload(std::make_shared<UploadItemReq>("attachmentUpload", "abc", "item-7",
                                           SecureBytes{'d', 'a', 't', 'a'}));
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front(), "done");
    const LoggedRequest sent = onlyRequest(target);
    EXPECT_EQ(sent.body, "data");
    EXPECT_EQ(sent.header("Content-Type"), "application/binary");
    EXPECT_EQ(sent.header("identifier"), "item-7");
    EXPECT_EQ(sent.header("devicekey"), "device-1");
}

TEST_F(HttpHandlerTest, UploadsThatCannotBeMadeFinishWithMinusTwo) {
    struct Case {
        const char* name;
        UploadItemReqPtr item;
        // Null where no warning is checked.
        const char* warning;
    };
    const Case cases[] = {
        {"no endpoint", std::make_shared<UploadItemReq>("nowhere", "", "", SecureBytes{'x'}),
         "No endpoint found for nowhere"},
        {"data values only",
         std::make_shared<UploadItemReq>("attachmentUpload", "",
                                         UploadItemReq::FormValues{{"Other", PostFormValue("text")}}),
         nullptr},
        {"missing file", callLogItem(dir.file("gone.gz")), "File to upload does not exit: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own journal, events and handler, so the exact counts below are not
        // disturbed by earlier cases.
        Journal codes;
        auto answers = std::make_shared<RecordingEvents>();
        HttpHandler withAnswers(client, provider, answers);
        withAnswers.uploadItemToServer(
            c.item, [&codes] { codes.add("done"); }, [&codes](int code) { codes.add(std::to_string(code)); });
        // Read without waiting, because the error callback has already run when uploadItemToServer
        // returns.
        EXPECT_EQ(codes.entries(), std::vector<std::string>{"-2"});
        withAnswers.handleUploadItemRequest(c.item);
        const auto responses = answers->of<UploadItemResp>();
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_FALSE(responses.front()->getSuccess());
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.mentionsAtLevel(1, c.warning));
        }
    }
    // All three cases are turned down before anything reaches the network.
    EXPECT_EQ(primary.requests().size(), 0u);
}

TEST_F(HttpHandlerTest, AMissingFileBesideAnExistingOneIsNamedAndTheUploadGoesAhead) {
    const std::string missing = dir.file("missing.pem");
    upload(std::make_shared<UploadItemReq>(
        "attachmentUpload", "",
        UploadItemReq::FormValues{{"File", PostFormValue(PostFormValue::File, logFile)},
                                  {"Other", PostFormValue(PostFormValue::File, missing)}}));
    // One readable file is enough to get past the check that ends in -2. The missing one is only
    // logged here and makes the request fail later, while it is being sent, with the same code 4
    // as an unreachable server.
    EXPECT_TRUE(log.mentionsAtLevel(1, "File to upload does not exit: " + missing));
    ASSERT_TRUE(journal.waitForSize(1));
    // The form's builder refuses to send a part it cannot read.
    EXPECT_EQ(journal.entries().front(), "4");
}

// The endpoint table's database fails (a locked or closed file).
class FailingLoader : public ServerEndpointLoader {
public:
    std::vector<std::string> getUrls(const std::string&) override {
        throw std::runtime_error("database is locked");
    }
};

TEST_F(HttpHandlerTest, AFailureOnTheWayStillAnswersTheUpload) {
    // Replaces the loader in the provider that the handler already uses. The exception from the
    // lookup must not reach the caller: the handler logs it and reports -2, or an unsuccessful
    // response.
    provider->setEndpointLoader(std::make_shared<FailingLoader>());
    upload(callLogItem(logFile));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"-2"});
    EXPECT_TRUE(log.mentionsAtLevel(0, "Error while handling uploadItemReq: database is locked"));

    handler.handleUploadItemRequest(callLogItem(logFile));
    const UploadItemRespPtr response = answer();
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->getSuccess());
}

TEST_F(HttpHandlerTest, DownloadsCarryCredentialsAndPlainRequestsDoNot) {
    primary.scripted().script("/logo", Answer(200, "png"));
    // Returns a callback that holds its own copy of the name, since it runs after record() has
    // returned.
    const auto record = [this](const std::string& name) {
        return [this, name](std::shared_ptr<HttpResponse> response) {
            journal.add(name + " " + response->getBodyAsString());
        };
    };
    const auto fail = [this](int code) { journal.add(std::to_string(code)); };
    handler.downloadUrl(primary.url("/logo"), record("download"), fail);
    // Waiting here before the next request is queued fixes the order, so sent[0] is the download
    // and sent[1] the plain request.
    ASSERT_TRUE(journal.waitForSize(1));
    handler.sendRequest(HttpMethodGet, primary.url("/logo"), record("plain"), fail);
    ASSERT_TRUE(journal.waitForSize(2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"download png", "plain png"}));
    const auto sent = primary.requests().forPath("/logo");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("devicekey"), "device-1");
    EXPECT_FALSE(sent[1].hasHeader("userid"));
    EXPECT_FALSE(sent[1].hasHeader("password"));
    EXPECT_FALSE(sent[1].hasHeader("devicekey"));

    // With the server stopped, the overload that takes a prepared request must report the
    // transport failure through the error callback.
    primary.stop();
    handler.sendRequest(std::make_shared<HttpRequest>(primary.url("/logo")), record("prepared"), fail);
    ASSERT_TRUE(journal.waitForSize(3));
    EXPECT_EQ(journal.entries().back(), "4");
}

} // namespace
} // namespace vantorel::test
