// The call handler's records of calls against the fake transport: missed-call entries, the
// periodic pass with its statistics samples and quality score, and the call reports.

#include "CallHandlerFixture.h"
#include "TempDir.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "handlers/calls/CallReport.h"
#include "handlers/provisioning/LogUploadRequests.h"
#include "misc/FileUtils.h"
#include "misc/LogUploadHandler.h"
#include "misc/timetext.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vantorel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::Return;

// Adds a steady clock that the test moves by hand, a list of what the handler forwards to the SDK
// thread, and one fixed measurement that the transport gives for each sample. The wall clock of
// the calls is separate and does not move with the steady one.
class CallHandlerRecords : public CallHandlerFixture {
protected:
    std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::now();
    // Holds requests of several kinds side by side, so the readers pick theirs out by type.
    std::vector<RequestPtr> toSdkThread;

    void SetUp() override {
        CallHandlerFixture::SetUp();
        // The handler asks for the time through the lambda, so adding to steady is enough to make
        // time pass without waiting.
        handler->setSteadyClock([this] { return steady; });
        ON_CALL(*engine, forwardToSdkThread(_)).WillByDefault([this](const RequestPtr& request) {
            toSdkThread.push_back(request);
        });
        ON_CALL(*engine, isFeatureEnabled(FeatureCallReports)).WillByDefault(Return(true));
        // Values chosen so that the reports show their conversions: an average of 4.126 comes out
        // as 4.13, and the host connection as "Direct".
        transport->measurement = CallStatisticsRecord{.currentQuality = 4.25F,
                                                      .averageQuality = 4.126F,
                                                      .roundTripDelay = 0.04F,
                                                      .downloadBandwidth = 50,
                                                      .uploadBandwidth = 40,
                                                      .localLateRate = 1,
                                                      .localLossRate = 2,
                                                      .jitterBufferSizeMs = 20,
                                                      .iceState = CallIceStateHostConnection,
                                                      .sampleTime = 0};
    }
    // The periodic pass after the steady clock moved on by the step.
    void passAfter(std::chrono::milliseconds step) {
        // The clock moves before the check, so the pass already sees the whole step as elapsed.
        steady += step;
        handler->periodicCheck();
    }
    // An outgoing audio call with bob that runs.
    std::shared_ptr<Call> runningCall() {
        const auto call = placeCall({bob});
        // The states are reported in the order of a real call. Reaching the running state matters,
        // as the periodic pass samples running legs.
        reportAll(call, bob,
                  {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
        return call;
    }
    std::size_t samplesOf(const std::shared_ptr<Call>& call,
                          const std::shared_ptr<Participant>& participant) {
        // Only for a call that is still listed: findCall yields nothing once the call has ended,
        // and the result is dereferenced here. A participant without samples counts as zero.
        return handler->findCall(call)->statisticsHistory[participant].size();
    }
    std::vector<std::shared_ptr<SendCallReportReq>> reports() const {
        std::vector<std::shared_ptr<SendCallReportReq>> found;
        for (const auto& request : toSdkThread) {
            if (auto report = std::dynamic_pointer_cast<SendCallReportReq>(request)) {
                found.push_back(report);
            }
        }
        return found;
    }
};

TEST_F(CallHandlerRecords, AMissedCallEntryIsAnIncomingMissedCallThatStartsAndEndsAtItsTime) {
    struct Case {
        const char* name;
        std::shared_ptr<Time> time;
    };
    const std::int64_t missedAt = 1'700'000'000'000;
    for (const auto& c : {Case{"given time", std::make_shared<Time>(missedAt)}, Case{"now", nullptr}}) {
        SCOPED_TRACE(c.name);
        // Each case starts without rows, so the single call and single stream expected below can
        // only come from its own request.
        db->deleteAllCallStreams();
        // Without a given time the handler takes the current one, which cannot be known exactly.
        // Reading the clock on both sides of the dispatch gives the bounds that the stored start
        // must lie within.
        const auto before = static_cast<std::int64_t>(currentTimeMs());
        dispatch(std::make_shared<CreateEntryForMissedCallReq>(bob, c.time));
        const auto after = static_cast<std::int64_t>(currentTimeMs());
        ASSERT_TRUE(events->of<CreateEntryForMissedCallResp>().back()->getCreated());

        const auto calls = db->getCallHistoryWithUser(bob->getId(), std::nullopt, 10);
        ASSERT_EQ(calls.size(), 1u);
        const std::string callId = calls[0].getText("callid");
        const auto rows = db->getCallStreams(callId);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].getText("callstreamid"), callId) << "one fresh id for the stream and the call";
        // The length of a UUID in its text form, 32 hexadecimal digits and 4 hyphens.
        EXPECT_EQ(callId.size(), 36u);
        EXPECT_EQ(rows[0].getText("userid"), bob->getId());
        EXPECT_EQ(rows[0].getInt("outgoing"), 0);
        EXPECT_EQ(rows[0].getInt("status"), CallEndedReasonCallMissed);
        const std::int64_t start = rows[0].getInt("starttime");
        // A missed call has no duration, so both times are the same value and not two readings of
        // the clock.
        EXPECT_EQ(rows[0].getInt("endtime"), start);
        if (c.time) {
            EXPECT_EQ(start, missedAt);
        } else {
            EXPECT_GE(start, before);
            EXPECT_LE(start, after);
        }
        // Asked from one millisecond earlier, so the entry lies after the limit whether or not the
        // limit itself is included.
        EXPECT_EQ(db->getMissedCallCount(start - 1), 1) << "counted as missed";
    }

    dispatch(std::make_shared<CreateEntryForMissedCallReq>(nullptr, nullptr));
    EXPECT_FALSE(events->of<CreateEntryForMissedCallResp>().back()->getCreated());
    // The one that is counted is the row left by the "now" case. The request without a participant
    // is still answered, with false, and adds nothing to it.
    EXPECT_EQ(db->getMissedCallCount(0), 1) << "no row without a participant";
}

// Two things share the periodic pass but not its pace: tones are offered on each pass, while
// statistics wait until more than 1000 ms have gone by since the last sample. The steps below add
// up to 600, 1000 and 1001 ms, and only the last of these samples.
TEST_F(CallHandlerRecords, ThePeriodicPassSamplesOncePerMoreThanASecondAndSendsOneToneTextEachTime) {
    const auto first = runningCall();
    const auto second = runningCall();
    transport->dtmfTaken = true;
    dispatch(std::make_shared<SendDtmfTonesReq>(first, bob, "1"));
    // Tones of two different calls wait together, and still a single pass sends just one of them:
    // "1" on the first pass, "2" on the second.
    dispatch(std::make_shared<SendDtmfTonesReq>(second, bob, "2"));

    passAfter(600ms);
    EXPECT_TRUE(transport->callsOf("getCallStatistics").empty());
    EXPECT_EQ(transport->callsOf("sendDtmfTones"), std::vector<std::string>{"sendDtmfTones(set, set, 1)"})
        << "tones go out on every pass, one text at a time";
    passAfter(400ms);
    EXPECT_TRUE(transport->callsOf("getCallStatistics").empty()) << "exactly one second is not more than one";
    EXPECT_EQ(transport->callsOf("sendDtmfTones").size(), 2u);
    passAfter(1ms);
    // Two calls with one running leg each give two measurements in the same pass.
    EXPECT_EQ(transport->callsOf("getCallStatistics").size(), 2u) << "one sample per running leg";
    EXPECT_EQ(samplesOf(first, bob), 1u);
    // The count starts again at the last sample, so this pass stands at 600 ms, and the next one,
    // 401 ms later, at 1001 ms.
    passAfter(600ms);
    EXPECT_EQ(transport->callsOf("getCallStatistics").size(), 2u) << "two checks 600 ms apart sample once";
    passAfter(401ms);
    EXPECT_EQ(samplesOf(first, bob), 2u);
    EXPECT_GT(first->getParticipantStatistics(bob).qualityScore, 0.0F) << "the score is kept in the call";

    transport->dtmfTaken = false;
    dispatch(std::make_shared<SendDtmfTonesReq>(first, bob, "#"));
    // A refused text stays in the queue. Two texts were sent before, and two refused offers of "#"
    // bring the count to 4.
    passAfter(1ms);
    passAfter(1ms);
    EXPECT_EQ(transport->callsOf("sendDtmfTones").size(), 4u) << "refused tones are offered again";
    transport->dtmfTaken = true;
    // The fifth offer is taken, which empties the queue, so the pass after it sends nothing and
    // the count stays at 5.
    passAfter(1ms);
    passAfter(1ms);
    EXPECT_EQ(transport->callsOf("sendDtmfTones").size(), 5u);
}

TEST_F(CallHandlerRecords, TheQualityScoreFollowsTheMeasurementsAndThePreviousScore) {
    struct Case {
        const char* name;
        // The previous score goes in through the same field that the new score comes out of, so
        // computeCallQuality overwrites its own input.
        float previous, download, upload, late, loss, jitter;
        float score;
    };
    // The bandwidth limit lies at 1: exactly 1 in both directions still gives 40 after a score of
    // 100, while 0.99 or 0.5 in one direction gives 0 however good the other is. The last case
    // shows the lower bound, where a late rate of 50 ends at 0 and not below it.
    const Case cases[] = {
        {"a good call", 80, 50, 40, 1, 2, 20, 86.6F},
        {"from a perfect score at the least bandwidth", 100, 1, 1, 0, 0, 0, 40},
        {"download below 1 kbit/s", 100, 0.99F, 100, 0, 0, 0, 0},
        {"upload below 1 kbit/s", 100, 100, 0.5F, 0, 0, 0, 0},
        {"a negative result", 0, 50, 40, 50, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallStatisticsRecord record{.downloadBandwidth = c.download,
                                    .uploadBandwidth = c.upload,
                                    .localLateRate = c.late,
                                    .localLossRate = c.loss,
                                    .jitterBufferSizeMs = c.jitter,
                                    .qualityScore = c.previous};
        CallHandler::computeCallQuality(record);
        // The score is a float, and a value such as 86.6 has no exact form in it, hence the
        // tolerance.
        EXPECT_NEAR(record.qualityScore, c.score, 1e-4);
    }
}

TEST_F(CallHandlerRecords, ATenMinuteCallKeepsItsNewestThreeHundredSamplesAndReportsThem) {
    const auto call = runningCall();
    for (int second = 1; second <= 600; ++second) {
        // Each sample gets its own time before the pass that takes it, so the times left at the
        // end tell which samples were kept.
        transport->measurement->sampleTime = second * 1000LL;
        // One millisecond over the second, so that each of the 600 passes samples. At 1000 ms the
        // first pass would not.
        passAfter(1001ms);
    }
    const auto& history = handler->findCall(call)->statisticsHistory[bob];
    ASSERT_EQ(history.size(), CallHandler::maxStatisticsSamples);
    // 600 samples with room for 300 means that 1 to 300 were dropped from the front, so the oldest
    // one left is number 301.
    EXPECT_EQ(history.front().sampleTime, 301'000);
    EXPECT_EQ(history.back().sampleTime, 600'000);

    const auto report = nlohmann::json::parse(handler->makeCallReport(call, bob));
    EXPECT_EQ(report["RunningMetrics"]["DataPoints"].size(), 300u);
    // All samples carry the average 4.126, which the report rounds to two decimals.
    EXPECT_EQ(report["Call average quality"], 4.13);
}

TEST_F(CallHandlerRecords, AnEndedLegIsReportedWithWhatTheCallKnowsAndItsSamples) {
    person("me", "Me");
    const auto own = storedPerson("me@example.org");
    // Set before the leg ends, because the report is made at that moment and names the own
    // participant as the caller of an outgoing call.
    ON_CALL(*engine, getOwnParticipant()).WillByDefault(Return(own));
    const auto call = runningCall();
    // Each pass goes past the second and leaves one sample, which gives the two data points
    // expected below.
    passAfter(1001ms);
    passAfter(1001ms);
    // Hanging up comes before the transport's end state, and the report then gives the normal
    // reason without updateCallEndedReason having been called.
    dispatch(action(CallActionHangup, call));
    report(call, bob, CallStateCallEnded);

    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0]->getCallId(), call->getId());
    const auto sent = nlohmann::json::parse(reports()[0]->getReport());
    EXPECT_EQ(sent["Call id"], call->getId());
    EXPECT_EQ(sent["Callee"], bob->getId());
    EXPECT_EQ(sent["Caller"], own->getId());
    EXPECT_EQ(sent["Call direction"], "Outgoing");
    EXPECT_EQ(sent["Call ended reason"], "CallEndedReasonNormal");
    EXPECT_EQ(sent["CallServerId"], call->getCallServerId(bob));
    EXPECT_EQ(sent["hasBeenRunning"], "Yes");
    EXPECT_EQ(sent["ICE"], "Disabled");
    EXPECT_EQ(sent["TunnelMode"], "TunnelDisabled");
    ASSERT_TRUE(sent.contains("RunningMetrics")) << "the report is made while the call is still listed";
    EXPECT_EQ(sent["RunningMetrics"]["DataPoints"].size(), 2u);
    EXPECT_EQ(sent["RunningMetrics"]["DataPoints"][0][1], "Direct");
    // The order matters: the samples hang on the listed call, so removing it before the report is
    // built would lose the running metrics.
    EXPECT_FALSE(handler->findCall(call)) << "and the call leaves the list after it";
}

TEST_F(CallHandlerRecords, NoReportIsMadeForAFailedLegNorWhileTheServerTurnsReportsOff) {
    transport->invitesSucceed = false;
    placeCall({bob});
    EXPECT_TRUE(reports().empty()) << "a failed leg";

    transport->invitesSucceed = true;
    // Google Mock uses the newest matching ON_CALL, so this replaces the true set in SetUp.
    ON_CALL(*engine, isFeatureEnabled(FeatureCallReports)).WillByDefault(Return(false));
    const auto call = runningCall();
    report(call, bob, CallStateCallEnded);
    // The list is never cleared, so this also confirms that the failed leg above has not been
    // reported since.
    EXPECT_TRUE(reports().empty()) << "reports turned off";
}

TEST_F(CallHandlerRecords, OnlyAListedCallCarriesRunningMetricsAndAnEmptyHistoryHasHeadersOnly) {
    const auto call = runningCall();
    const auto listed = nlohmann::json::parse(handler->makeCallReport(call, bob));
    ASSERT_TRUE(listed.contains("RunningMetrics"));
    EXPECT_EQ(listed["RunningMetrics"]["Headers"].size(), 9u);
    // Without samples the key is left out altogether, not written as an empty array, so a reader
    // of the report has to test for it.
    EXPECT_FALSE(listed["RunningMetrics"].contains("DataPoints"));
    EXPECT_TRUE(listed["Call average quality"].is_number_integer());
    EXPECT_EQ(listed["Call average quality"], 0);

    // Created but never placed, so the handler does not list it. The report is still made from the
    // call itself, without the parts that come from samples.
    const auto notListed = newCall({carol});
    const auto report = nlohmann::json::parse(handler->makeCallReport(notListed, carol));
    EXPECT_FALSE(report.contains("RunningMetrics"));
    EXPECT_FALSE(report.contains("Call average quality"));
    EXPECT_EQ(report["Call id"], notListed->getId());
}

// Records the calls' log lines into the test's folder; what would go to the SDK thread goes
// to the poster.
class FolderRecordingCallHandler : public CallHandler {
public:
    FolderRecordingCallHandler(std::shared_ptr<MessengerImpl> engine,
                               const std::shared_ptr<RequestRouter>& router,
                               std::shared_ptr<EventSender> events, std::string folder,
                               std::shared_ptr<LogUploadRequests::RequestPoster> poster)
        : CallHandler(std::move(engine), router, std::move(events)), folder_(std::move(folder)),
          poster_(std::move(poster)) {}

protected:
    // Replaces the handler's own way of making the log uploader. It needs folder_ and poster_,
    // which are set after the base constructor has finished, and a virtual call made from that
    // constructor would not reach this override.
    std::unique_ptr<LogUploadHandler> makeLogUploadHandler() override {
        return LogUploadRequests::makeHandler(folder_, poster_);
    }

private:
    std::string folder_;
    std::shared_ptr<LogUploadRequests::RequestPoster> poster_;
};

// Runs the record tests' set-up and then swaps the handler for one that writes its logs into a
// temporary folder. Uploads are only collected in toSdkThread and never answered, so a file handed
// on for upload stays where it is.
class CallHandlerLogRecording : public CallHandlerRecords {
protected:
    TempDir logs;

    void SetUp() override {
        CallHandlerRecords::SetUp();
        // A new router as well: the first handler is registered with the old one, and sharing it
        // would have both handlers act on each request. The helpers and the engine's doCall
        // actions read the member when they run, so they follow the change.
        router = std::make_shared<RequestRouter>();
        handler = std::make_shared<FolderRecordingCallHandler>(
            engine, router, events, logs.path(),
            std::make_shared<LogUploadRequests::RequestPoster>(
                [this](const RequestPtr& request) { toSdkThread.push_back(request); }));
        // The new handler starts without the transport and database given to the first one. The
        // steady clock is not handed over, so passAfter does not steer this handler's time.
        handler->setTransport(transport);
        handler->setDatabase(db);
        ON_CALL(*engine, isFeatureEnabled(FeatureUploadCallErrorLogs)).WillByDefault(Return(true));
    }
    // The files of the log uploads handed on, in order.
    std::vector<std::string> uploads() const {
        std::vector<std::string> files;
        for (const auto& request : toSdkThread) {
            if (auto upload = std::dynamic_pointer_cast<UploadItemReq>(request)) {
                // The path is read from the "File" entry of the upload form; at throws if there is
                // none, which fails the test.
                files.push_back(upload->getFormValues().at("File").getFilePath());
            }
        }
        return files;
    }
};

// What decides is the ended reason: an error, or none known by the end, hands the log on, and a
// normal end deletes it. The file exists in all three cases while the call runs, so the check
// before the end shows that a file gone later was really deleted.
TEST_F(CallHandlerLogRecording, ACallsLogIsUploadedWhenALegEndedInErrorOrForNoKnownReasonElseDeleted) {
    struct Case {
        const char* name;
        bool incoming;
        // The reason the transport gives before the end; Unknown gives none.
        CallEndedReason reported;
        bool uploaded;
    };
    const Case cases[] = {
        {"hung up after it ran", false, CallEndedReasonNormal, false},
        {"ended by an error", false, CallEndedReasonError, true},
        {"incoming, ended without a reason", true, CallEndedReasonUnknown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties what the case before left behind, as uploads reads the whole list.
        toSdkThread.clear();
        std::shared_ptr<Call> call;
        if (c.incoming) {
            call = incomingCall(bob);
            reportAll(call, bob, {CallStateCallConnected, CallStateCallRunning});
        } else {
            call = runningCall();
        }
        // The log is named after the call's id, so each call has a file of its own.
        const std::string file = logs.file(call->getId());
        ASSERT_TRUE(FileUtils::fileExists(file)) << "recorded from the first state on";
        if (c.reported != CallEndedReasonUnknown) {
            // Has to come before the end state, since the fate of the log is settled when the leg
            // ends.
            handler->updateCallEndedReason(call->getTransportId(bob), c.reported);
        }
        report(call, bob, CallStateCallEnded);
        EXPECT_EQ(uploads(), c.uploaded ? std::vector<std::string>{file} : std::vector<std::string>{});
        // A file to upload must still be there, because the request carries only its path.
        EXPECT_EQ(FileUtils::fileExists(file), c.uploaded) << "an upload deletes the file once answered";
    }
}

TEST_F(CallHandlerLogRecording, ACallThatFailedWhileDiallingHasItsLogUploaded) {
    const auto call = placeCall({bob});
    // The call never runs and no reason is passed in; the failed state alone is enough to end the
    // call and hand on its log.
    reportAll(call, bob, {CallStatePreDialling, CallStateDialling, CallStateCallFailed});
    EXPECT_FALSE(handler->findCall(call));
    EXPECT_EQ(uploads(), std::vector<std::string>{logs.file(call->getId())})
        << "a failed call ends with state 9";
}

TEST_F(CallHandlerLogRecording, NothingIsRecordedWhileTheServerTurnsCallLogsOff) {
    // Set before the call is placed, since recording starts with the call's first state.
    ON_CALL(*engine, isFeatureEnabled(FeatureUploadCallErrorLogs)).WillByDefault(Return(false));
    const auto call = runningCall();
    EXPECT_FALSE(FileUtils::fileExists(logs.file(call->getId())));
    // An error would normally cause an upload, so the empty list below comes from the switch and
    // not from a harmless end.
    handler->updateCallEndedReason(call->getTransportId(bob), CallEndedReasonError);
    report(call, bob, CallStateCallEnded);
    EXPECT_TRUE(uploads().empty());
}

TEST(CallReport, NumbersAreRoundedAndTheirTrailingZerosDropped) {
    struct Case {
        double value;
        int decimals;
        const char* json;
    };
    // Rounding comes first, then the zeros go: 2.04 to one decimal is 2.0 and is written as 2, and
    // 12.50 to two decimals as 12.5. A small negative value must not become "-0", so -0.04 gives
    // 0.
    const Case cases[] = {
        {2.0, 1, "2"}, {2.04, 1, "2"},     {2.5, 1, "2.5"}, {12.50, 2, "12.5"}, {3.04, 1, "3"},
        {0.0, 1, "0"}, {4.126, 2, "4.13"}, {-0.04, 1, "0"}, {-1.26, 1, "-1.3"}, {1234.56, 1, "1234.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.decimals));
        const auto rounded = CallReport::toRoundedJson(c.value, c.decimals);
        EXPECT_EQ(rounded.dump(), c.json);
        // A whole result has to be a JSON integer, because the library would write the double 2.0
        // as "2.0". The expected type follows from whether the expected text has a point.
        EXPECT_EQ(rounded.is_number_integer(), std::string(c.json).find('.') == std::string::npos);
    }
}

TEST(CallReport, AReportIsWrittenByteForByteWithItsKeysInOrder) {
    CallReportFacts facts;
    facts.callId = "2f6c8a4e-1b7d-4c39-9e2a-5d0f3b8c7a61";
    facts.callServerId = "sip-call-7@127.0.0.1";
    facts.callee = "bob@example.org";
    facts.caller = "alice@example.org";
    facts.callerCompany = "Example";
    facts.authenticated = true;
    facts.outgoing = true;
    facts.hasBeenRunning = true;
    facts.iceEnabled = true;
    facts.endedReason = CallEndedReasonNormal;
    facts.audioCodec = CallAudioCodecOpus;
    // The start is in seconds while the sample times are in milliseconds, so the two samples lie 1
    // s and 2.56 s after it.
    facts.startSeconds = 1'700'000'000;
    facts.durationSeconds = 65;
    facts.timeToRingingSeconds = 2.04;
    facts.timeToAuthenticatedSeconds = 2.5;
    facts.tunnel.mode = TunnelAuto;
    facts.tunnel.modeOverride = TunnelModeEnabledOverride;
    facts.sdkVersion = "4.6.1-10426";
    facts.platform = "Linux";
    // The samples mix values that round to whole numbers with values that keep a decimal, and
    // include zeros, so the number format is checked inside the data points too.
    facts.samples = std::deque<CallStatisticsRecord>{
        {.currentQuality = 4.5F,
         .averageQuality = 4.5F,
         .roundTripDelay = 0.04F,
         .downloadBandwidth = 32.26F,
         .uploadBandwidth = 30,
         .localLateRate = 0,
         .localLossRate = 1.5F,
         .jitterBufferSizeMs = 60,
         .iceState = CallIceStateHostConnection,
         .sampleTime = 1'700'000'001'000},
        {.currentQuality = 3.999F,
         .averageQuality = 4.2549F,
         .roundTripDelay = 0.15F,
         .downloadBandwidth = 0,
         .uploadBandwidth = 29.96F,
         .localLateRate = 2.5F,
         .localLossRate = 0,
         .jitterBufferSizeMs = 80,
         .iceState = static_cast<CallIceState>(9),
         .sampleTime = 1'700'000'002'560},
    };

    // Opened in binary mode so that no platform translates line ends, which would spoil a
    // comparison byte for byte.
    std::ifstream golden(std::string(TAVIMO_HANDLERS_TEST_DATA) + "/callReport.json", std::ios::binary);
    ASSERT_TRUE(golden.is_open());
    std::stringstream expected;
    expected << golden.rdbuf();
    std::string text = expected.str();
    // The file ends with a newline, as text files do; the report does not.
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    // Compared as text and not as parsed JSON, since parsing would hide a change in key order,
    // spacing or the way a number is written.
    EXPECT_EQ(CallReport::build(facts), text);
}

} // namespace
} // namespace vantorel::test
