/*
 * Records a call log, has it uploaded to a local server and checks what is left afterwards. The
 * handler made by LogUploadRequests posts its requests to poster, which passes uploads to the HTTP
 * handler and writes call reports into the journal. The tests then read the outcome from two
 * places: the journal for the report and the temporary directory for the file. Uploading runs
 * asynchronously, so both tests wait for an effect before they check the rest.
 */
#include "handlers/provisioning/LogUploadRequests.h"

#include "CallLogEndpoints.h"
#include "EndpointTable.h"
#include "QueueTicker.h"
#include "StandInTest.h"
#include "TempDir.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/CallEvents.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "http/HttpHandler.h"
#include "misc/FileUtils.h"
#include "threads/OutputThread.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using orgserver::CallLogEndpoints;

// A recorded call log goes to the stand-in through the SDK thread's upload, and the report
// of the stored file comes back as the request the provisioning handler delivers.
class LogUploadRequestsTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        credentials->setCredentials("alice@example.org", "secret", "device-1");
        callLogs = CallLogEndpoints::install(primary, {"alice", "secret", "device-1"});
        // The upload URL reaches the HTTP handler through this table, which its request provider
        // loads from.
        table.add("attachmentUpload", "POST", primary.url(CallLogEndpoints::kUploadPath));
    }

    void TearDown() override {
        output->stop();
        StandInTest::TearDown();
    }

    // The SDK thread's part: uploads go to the HTTP handler, every other request is kept.
    std::shared_ptr<LogUploadRequests::RequestPoster> poster =
        std::make_shared<LogUploadRequests::RequestPoster>([this](const RequestPtr& request) {
            // The lambda touches httpHandler and journal only when called, which is why poster may
            // be declared before them.
            if (auto upload = std::dynamic_pointer_cast<UploadItemReq>(request)) {
                httpHandler.handleUploadItemRequest(upload);
            } else if (auto report = std::dynamic_pointer_cast<SendCallReportReq>(request)) {
                journal.add(report->getCallId() + " " + report->getReport());
            }
        });

    TempDir dir;
    EndpointTable table;
    // From here each member is declared after those it is built from: the engine needs the
    // journal, the output thread the engine, and the HTTP handler the client, table, credentials
    // and output.
    Journal journal;
    TestEngine engine{journal};
    std::shared_ptr<OutputThread> output = std::make_shared<OutputThread>(&engine, "");
    std::shared_ptr<KeysAndCertificatesHandler> credentials =
        std::make_shared<KeysAndCertificatesHandler>(nullptr);
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(clientTls());
    HttpHandler httpHandler{client, std::make_shared<WebRequestProvider>(table.loader(), credentials),
                            output};
    QueueTicker ticker{*client};
    std::shared_ptr<CallLogEndpoints> callLogs;
};

TEST_F(LogUploadRequestsTest, AnUploadedCallLogIsReportedUnderItsCallIdAndDeleted) {
    auto handler = LogUploadRequests::makeHandler(dir.path(), poster);
    handler->startRecording("call-7");
    VLOG_INFO("during the call");
    handler->stopRecording("call-7", true);
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front(), R"(call-7 {"Call id":"call-7","Log file":"00000001"})");
    // The report is journalled before the file is known to be gone, so the deletion needs a wait
    // of its own.
    EXPECT_TRUE(eventually([this] { return !FileUtils::fileExists(dir.file("call-7")); }));
}

TEST_F(LogUploadRequestsTest, ARefusedUploadSendsNoReportButDeletesTheFile) {
    callLogs->refuseAsTooLarge(true);
    auto handler = LogUploadRequests::makeHandler(dir.path(), poster);
    handler->startRecording("call-8");
    handler->stopRecording("call-8", true);
    EXPECT_TRUE(eventually([this] { return !FileUtils::fileExists(dir.file("call-8")); }));
    // An empty journal says something only once the upload has run its course, so the check
    // follows the deletion and the end of the output thread. TearDown calls stop() again, so a
    // second call has to be harmless.
    output->stop();
    EXPECT_TRUE(journal.entries().empty());
}

} // namespace
} // namespace vantorel::test
