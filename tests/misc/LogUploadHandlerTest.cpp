/*
 * Checks how a call's log lines are recorded into a gzip file, handed to an upload callback and
 * turned into a report. The fixture replaces both callbacks: the upload one reads the file back
 * and answers at once, the report one stores what it receives, so a test can judge the result as
 * soon as stopRecording returns. Other log lines may land in a recording too, so the tests tag
 * their own with a marker and compare only those. Two tests drive LogRecorder directly, without
 * the handler.
 */
#include "misc/LogUploadHandler.h"

#include "LogLines.h"
#include "TempDir.h"
#include "misc/FileUtils.h"
#include "misc/log.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace vantorel {
namespace {

using test::TempDir;

TEST(LogUploadHandler, CallLogReportNamesTheStoredFileAndItsId) {
    struct Case {
        const char* name;
        std::string body;
        std::string report;
    };
    // The 8000 blanks push both the element and the link far from the start, so a search that
    // gives up on long input would produce an empty report here.
    const std::string longPage =
        "<html><head>" + std::string(8000, ' ') +
        "</head><file-name>call-42</file-name> <a href=\"/load/0a1b2c\">x</a></html>";
    // An empty expected report means that none could be built: the element and the link must both
    // be found. The id after load/ ends at the first character that is no lower-case hex digit, so
    // 0a1b2c?x gives 0a1b2c, while load/ABC gives no id at all.
    const Case cases[] = {
        {"element and link",
         "<html><file-name class=\"x\">call-42</file-name> at https://f/load/0a1b2c?x</html>",
         R"({"Call id":"call-42","Log file":"0a1b2c"})"},
        {"page longer than a regular expression may search", longPage,
         R"({"Call id":"call-42","Log file":"0a1b2c"})"},
        {"first load/ without digits is passed over", "<file-name>c</file-name> load/x load/beef",
         R"({"Call id":"c","Log file":"beef"})"},
        {"empty body", "", ""},
        {"no element", "stored at https://f/load/0a1b2c", ""},
        {"no link", "<file-name>call-42</file-name>", ""},
        {"upper-case id", "<file-name>call-42</file-name> load/ABC", ""},
        {"JSON answer", R"({"file-name":"call-42","url":"/load/0a1b2c"})", ""},
        // A name that is no UTF-8 ends up replaced in the report instead of failing it.
        {"not UTF-8", "<file-name>caf\xe9</file-name> load/ff",
         R"({"Call id":"caf)"
         "\xef\xbf\xbd"
         R"(","Log file":"ff"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogUploadHandler::makeCallLogReport(c.body), c.report);
    }
}

// The lines of a gzip file.
std::vector<std::string> gzipLines(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns one. The null checks below then lead to an empty result.
    EXPECT_NE(file, nullptr) << path;
    std::string content;
    char buffer[4096];
    int read = 0;
    // gzread returns the number of uncompressed bytes, 0 at the end and -1 on an error, so both of
    // the latter end the loop.
    while (file != nullptr && (read = gzread(file, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(read));
    }
    if (file != nullptr) {
        gzclose(file);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    // After the last newline, start is one past it: "a\nb\n" ends with start 4 and size 4, while
    // "a\nb" stops at 2 of 3 and fails. An empty file passes with 0 and 0.
    EXPECT_EQ(start, content.size()) << "every line ends in a newline";
    return lines;
}

// The lines that hold the marker, in order.
std::vector<std::string> marked(const std::vector<std::string>& lines, const std::string& marker) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) {
            // Dropping what the logger writes in front of the marker lets the tests compare
            // against fixed strings.
            found.push_back(line.substr(at));
        }
    }
    return found;
}

// The callbacks of a handler reach the members below through this, so a handler must not outlive
// the fixture. The tests keep it in a local variable for that reason.
class LogRecordingTest : public test::LoggedTest {
protected:
    // Uploads complete at once with the answer the test sets; reports are kept.
    std::unique_ptr<LogUploadHandler> makeHandler() {
        return std::make_unique<LogUploadHandler>(
            dir.path(),
            [this](const std::string& path, const LogUploadHandler::UploadDone& done) {
                uploads.push_back(path);
                // Must happen before done is called, because the handler deletes the file once the
                // upload is answered.
                uploadedLines = gzipLines(path);
                done(uploadSucceeds, uploadReport);
            },
            [this](const std::string& callId, const std::string& report) {
                reports.emplace_back(callId, report);
            });
    }

    // Where a recording of this call is written as long as the name is free; a taken name gets a
    // suffix such as .1 instead.
    std::string path(const std::string& callId) const { return dir.file(callId); }

    TempDir dir;
    bool uploadSucceeds = true;
    std::string uploadReport;
    std::vector<std::string> uploads;
    std::vector<std::string> uploadedLines;
    std::vector<std::pair<std::string, std::string>> reports;
};

TEST_F(LogRecordingTest, ARecordingHoldsTheLinesBetweenItsStartAndStopInOrder) {
    auto handler = makeHandler();
    VLOG_INFO("mark before");
    handler->startRecording("call-1");
    VLOG_INFO("mark one");
    VLOG_WARNING("mark two");
    handler->startRecording("call-1"); // already recorded: the same recording goes on
    VLOG_ERROR("mark three");
    handler->stopRecording("call-1", true);
    VLOG_INFO("mark after");
    // The single path shows that the repeated start opened no second recording. Had it begun the
    // file anew, the first two marks would be missing below.
    ASSERT_EQ(uploads, std::vector<std::string>{path("call-1")});
    EXPECT_EQ(marked(uploadedLines, "mark "),
              (std::vector<std::string>{"mark one", "mark two", "mark three"}));
}

// call-a spans the first two marks and call-b the last two, so only "mark both" may appear in each
// file, and stopping call-a must leave call-b running.
TEST_F(LogRecordingTest, TwoRecordingsBothReceiveTheLinesOfTheirCommonTime) {
    auto handler = makeHandler();
    handler->startRecording("call-a");
    VLOG_INFO("mark a only");
    handler->startRecording("call-b");
    VLOG_INFO("mark both");
    handler->stopRecording("call-a", true);
    // Copied because the upload of call-b overwrites uploadedLines.
    const std::vector<std::string> first = uploadedLines;
    VLOG_INFO("mark b only");
    handler->stopRecording("call-b", true);
    EXPECT_EQ(marked(first, "mark "), (std::vector<std::string>{"mark a only", "mark both"}));
    EXPECT_EQ(marked(uploadedLines, "mark "), (std::vector<std::string>{"mark both", "mark b only"}));
}

TEST_F(LogRecordingTest, StoppingWithoutUploadDeletesTheFileAndUnknownCallsAreIgnored) {
    auto handler = makeHandler();
    handler->startRecording("call-1");
    VLOG_INFO("mark");
    // Without this check the one after the stop would also pass if no file had ever been made.
    ASSERT_TRUE(FileUtils::fileExists(path("call-1")));
    handler->stopRecording("call-1", false);
    EXPECT_FALSE(FileUtils::fileExists(path("call-1")));
    // The first stop ended this recording, so a second one that asks for an upload has nothing
    // left to send, just like an id that was never started.
    handler->stopRecording("call-1", true);
    handler->stopRecording("never-recorded", true);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(LogRecordingTest, AStoredUploadSendsItsReportAndEveryUploadDeletesTheFile) {
    struct Case {
        const char* name;
        bool success;
        std::string report;
        bool reportSent;
    };
    // A report goes out only if the upload succeeded and its answer carries the call id; an empty
    // answer or the log file alone sends nothing.
    const Case cases[] = {
        {"stored", true, R"({"Call id":"call-1","Log file":"0a1b"})", true},
        {"stored, answer without the file", true, "", false},
        {"stored, report without call id", true, R"({"Log file":"0a1b"})", false},
        {"not stored", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what an earlier one left must go first; otherwise the
        // report of the first case would make the second fail.
        reports.clear();
        log.clear();
        uploadSucceeds = c.success;
        uploadReport = c.report;
        auto handler = makeHandler();
        handler->startRecording("call-1");
        handler->stopRecording("call-1", true);
        EXPECT_FALSE(FileUtils::fileExists(path("call-1")));
        if (c.reportSent) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports.front().first, "call-1");
            EXPECT_EQ(reports.front().second, c.report);
        } else {
            EXPECT_TRUE(reports.empty());
            // The message belongs to a successful upload with an unusable answer, so it is
            // expected in the second and third case and must be absent in the last.
            EXPECT_EQ(log.mentions("Failed to parse payload: "), c.success);
        }
    }
}

TEST_F(LogRecordingTest, DestroyingTheHandlerLeavesCompleteClosedFiles) {
    auto handler = makeHandler();
    handler->startRecording("call-a");
    handler->startRecording("call-b");
    VLOG_INFO("mark kept");
    // Destruction has to end both recordings without uploading them: the files must be readable
    // afterwards, and "mark later" must reach neither.
    handler.reset();
    VLOG_INFO("mark later");
    for (const char* callId : {"call-a", "call-b"}) {
        SCOPED_TRACE(callId);
        EXPECT_EQ(marked(gzipLines(path(callId)), "mark "), std::vector<std::string>{"mark kept"});
    }
    EXPECT_TRUE(uploads.empty());
}

TEST_F(LogRecordingTest, ACallIdThatIsNoFileNameRecordsNothing) {
    for (const char* callId : {"../escape", "a/b", "..", ""}) {
        SCOPED_TRACE(callId);
        LogRecorder recorder(callId, dir.path());
        VLOG_INFO("mark");
        // The result is the plain joined path even though nothing was written, so a path from
        // finish does not prove that a file exists.
        EXPECT_EQ(recorder.finish().get(), dir.path() + "/" + callId);
    }
    EXPECT_FALSE(FileUtils::fileExists(dir.path() + "/../escape"));
    EXPECT_FALSE(FileUtils::fileExists(dir.file("a/b")));
    EXPECT_TRUE(log.mentions("is no file name"));
}

// The call id comes from the peer's signalling: a file of that name in the temporary folder
// (or a link placed there) is neither truncated by the recording nor deleted with it.
TEST_F(LogRecordingTest, ARecordingNeverTakesOverAFileThatExistsUnderItsName) {
    FileUtils::writeFile(path("call-1"), std::string("someone else's"));
    FileUtils::writeFile(dir.file("target"), std::string("kept"));
    // With call-1 taken by a file and call-1.1 by a link, the recording has to go on to call-1.2.
    // Writing through the link would show up as changed content in target.
    ASSERT_EQ(symlink(dir.file("target").c_str(), path("call-1.1").c_str()), 0);
    auto handler = makeHandler();
    handler->startRecording("call-1");
    VLOG_INFO("mark one");
    handler->stopRecording("call-1", true);
    ASSERT_EQ(uploads, std::vector<std::string>{path("call-1.2")});
    EXPECT_EQ(marked(uploadedLines, "mark "), std::vector<std::string>{"mark one"});
    EXPECT_FALSE(FileUtils::fileExists(path("call-1.2")));
    EXPECT_EQ(FileUtils::readFile(path("call-1")), "someone else's");
    EXPECT_EQ(FileUtils::readFile(dir.file("target")), "kept");
}

TEST_F(LogRecordingTest, AFileThatCannotBeCreatedGivesAnIdleRecorder) {
    // The folder does not exist, so opening the file fails; logging and finish must still work
    // without one.
    LogRecorder recorder("call-1", dir.file("missing-folder"));
    VLOG_INFO("mark");
    EXPECT_EQ(recorder.finish().get(), dir.file("missing-folder/call-1"));
    EXPECT_TRUE(log.mentions("cannot create"));
}

TEST_F(LogRecordingTest, LinesLoggedFromManyThreadsAreAllWritten) {
    auto handler = makeHandler();
    handler->startRecording("call-1");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                VLOG_INFO("mark %d-%d", t, i);
            }
        });
    }
    // Joining before the stop ensures that no line arrives after the recording has ended. 4
    // threads with 200 lines each give the 800 marks; only their number is compared, since the
    // threads interleave in no fixed order.
    for (std::thread& thread : threads) {
        thread.join();
    }
    handler->stopRecording("call-1", true);
    EXPECT_EQ(marked(uploadedLines, "mark ").size(), 800u);
}

} // namespace
} // namespace vantorel
