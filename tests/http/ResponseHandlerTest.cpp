#include "http/ResponseHandler.h"

#include "LogLines.h"
#include "TempDir.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

class ResponseHandlerTest : public LoggedTest {
protected:
    void body(const std::string& text) {
        handler.onBody(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }

    ResponseHandler handler;
};

TEST_F(ResponseHandlerTest, HeaderLinesAreSplitAfterTheColonAndItsBlank) {
    const struct {
        std::string line, name, value;
    } cases[] = {
        {"Content-Type: text/plain", "content-type", "text/plain"},
        {"X-Test:abc", "x-test", "bc"},
        {"X-CR: value\r", "x-cr", "value"},
        {"X-LF: value\n", "x-lf", "value"},
        {"X-CRLF: value\r\n", "x-crlf", "value\r"},
        {"X-Empty:", "x-empty", ""},
        {"X-Colons: a:b: c", "x-colons", "a:b: c"},
        {"ÄB-C: d", "Äb-c", "d"},
    };
    for (const auto& c : cases) {
        handler.onHeader(c.line);
    }
    handler.onHeader("no colon here");
    handler.onFinish(200);
    const HttpResponse::Headers& headers = handler.getResponse()->getHeaders();
    EXPECT_EQ(headers.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(headers.count(c.name), 1u);
        EXPECT_EQ(headers.at(c.name), c.value);
    }
}

TEST_F(ResponseHandlerTest, LaterHeaderReplacesEarlierAndHeadersOutliveAttempts) {
    handler.onHeader("Retry-After: 1");
    handler.onFinish(503);
    handler.clearBody();
    handler.onHeader("retry-after: 2");
    handler.onHeader("X-Second: yes");
    handler.onFinish(200);
    const HttpResponse::Headers& headers = handler.getResponse()->getHeaders();
    EXPECT_EQ(headers.at("retry-after"), "2");
    EXPECT_EQ(headers.at("x-second"), "yes");
}

TEST_F(ResponseHandlerTest, FinishMakesTheResponseAndLogsServerErrorBodies) {
    body("internal ");
    body("error");
    handler.onFinish(500);
    const auto response = handler.getResponse();
    EXPECT_FALSE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorNone);
    EXPECT_EQ(response->getStatus(), 500);
    EXPECT_EQ(response->getBodyAsString(), "internal error");
    EXPECT_TRUE(log.has("ResponseHandler::onFinish. Status = 500, Response size = 14"));
    EXPECT_TRUE(log.mentionsAtLevel(1, "Error response: 'internal error'"));

    log.clear();
    handler.clearBody();
    handler.onFinish(500);
    body("late");
    handler.onFinish(404);
    EXPECT_FALSE(log.mentions("Error response"));
}

TEST_F(ResponseHandlerTest, FailureResponsesCarryOnlyTheCode) {
    const HttpResponse failure(HttpErrorCertificateRevoked);
    EXPECT_TRUE(failure.isFailed());
    EXPECT_EQ(failure.getFailed(), 1);
    EXPECT_EQ(failure.getError(), HttpErrorCertificateRevoked);
    EXPECT_EQ(failure.getStatus(), 0);
    EXPECT_EQ(failure.getBody(), nullptr);
    EXPECT_TRUE(failure.getHeaders().empty());
    EXPECT_EQ(failure.getBodyAsString(), "");
}

TEST_F(ResponseHandlerTest, BodyAsJsonOrNull) {
    const HttpResponse json(
        200, std::make_shared<SecureBytes>(SecureBytes{'{', '"', 'a', '"', ':', '1', '}'}), {});
    EXPECT_EQ(json.getBodyAsJson().at("a"), 1);
    EXPECT_FALSE(log.mentions("Response is not json!"));

    const HttpResponse text(200, std::make_shared<SecureBytes>(SecureBytes{'n', 'o'}), {});
    EXPECT_TRUE(text.getBodyAsJson().is_null());
    EXPECT_TRUE(HttpResponse(HttpErrorRequestFailed).getBodyAsJson().is_null());
    EXPECT_EQ(log.countMentions("Response is not json!"), 2u);
    EXPECT_TRUE(log.mentionsAtLevel(0, "Response is not json!"));
}

TEST_F(ResponseHandlerTest, SaveBodyToFileWritesTheRawBytes) {
    TempDir dir;
    FileUtils::writeFile(dir.file("image"), std::string("older and longer content"));
    const HttpResponse response(200, std::make_shared<SecureBytes>(SecureBytes{'a', '\r', '\n', 0}), {});
    response.saveBodyToFile(dir.file("image"));
    EXPECT_EQ(FileUtils::readFile(dir.file("image")), std::string("a\r\n\0", 4));
    response.saveBodyToFile(dir.file("no/such/folder/file"));
}

} // namespace
} // namespace vantorel::test
