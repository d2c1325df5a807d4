// Call history queries: streams grouped into one entry per call, paging by anchor, the history with one
// person, the most called persons and missed calls.

#include "ExceptionText.h"
#include "QueryFixture.h"

#include <gmock/gmock.h>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;

// Fills `call_streams` through a small helper and checks what the call history queries make of the
// rows: one entry per call, pages, counts per person and missed calls. Each test writes its
// streams first and then compares whole columns, so both the values and the order of the rows
// matter. The exact lists and counts hold only if the table is empty when a test starts.
constexpr int running = 0;
constexpr int missed = 2;
constexpr int missedAndSeen = 10;
// This and `video` are bits of the outgoing value, so both together are stored as 3. An incoming
// audio stream has 0.
constexpr int placedByMe = 1;
constexpr int video = 2;

class CallHistoryQueries : public QueryTest {
protected:
    // A stream that has ended, unless end is 0.
    void stream(const std::string& id, const std::string& callId, const std::string& userId,
                std::int64_t start, std::int64_t end, int status = 1, int outgoing = 0) {
        // Each stream is inserted as running and without an end; the end and the final status come
        // in a second step. With `end` 0 that step is skipped, so `status` has no effect and
        // `endtime` stays NULL.
        db->insertCallStream(id, callId, userId, start, outgoing, running);
        if (end != 0) {
            db->setCallStreamEnded(end, status, id);
        }
    }
};

TEST_F(CallHistoryQueries, ACallIsOneEntryAndAConferenceHasNoSinglePerson) {
    // The two streams overlap without matching: the call's entry takes the earliest start, 1000,
    // and the latest end, 7000.
    stream("s1", "conference", "u1", 1000, 5000);
    stream("s2", "conference", "u2", 1500, 7000);
    stream("s3", "ongoing", "u1", 10'000, 0);
    stream("s4", "single", "u2", 8000, 9000);
    stream("s5", "allRunning", "u3", 500, 0);
    stream("s6", "allRunning", "u4", 600, 0);

    const DatabaseResult history = db->getCallHistory(std::nullopt, 10);
    ASSERT_EQ(history.size(), 4u);
    EXPECT_THAT(columnNames(history[0]), ElementsAre("callid", "conference_call", "userid", "starttime",
                                                     "endtime", "outgoing", "status"));
    // Newest start first: 10000, 8000, 1000 and 500.
    EXPECT_THAT(texts(history, "callid"), ElementsAre("ongoing", "single", "conference", "allRunning"));
    EXPECT_THAT(ints(history, "conference_call"), ElementsAre(0, 0, 1, 1));
    EXPECT_THAT(texts(history, "userid"), ElementsAre("u1", "u2", "", ""));
    // `texts` gives "" for a NULL, so only this check tells a missing user from an empty one.
    EXPECT_TRUE(history[2].isNull("userid"));
    EXPECT_EQ(history[2].getInt("starttime"), 1000);
    EXPECT_EQ(history[2].getInt("endtime"), 7000);
    EXPECT_TRUE(history[0].isNull("endtime"));
    // Alone in its result, since the connection reads a NULL after an integer in the same column
    // as 0.
    EXPECT_TRUE(isFirstRowNull(db->getCallHistoryWithUser("u3", std::nullopt, 10), "endtime"));

    // The history with a person holds the whole conference.
    const DatabaseResult withU2 = db->getCallHistoryWithUser("u2", std::nullopt, 10);
    // u2 has just one of the conference's two streams, yet the entry is still marked as a
    // conference. The filter picks calls, not streams.
    EXPECT_THAT(texts(withU2, "callid"), ElementsAre("single", "conference"));
    EXPECT_THAT(ints(withU2, "conference_call"), ElementsAre(0, 1));
    EXPECT_TRUE(db->getCallHistoryWithUser("u9", std::nullopt, 10).empty());

    const DatabaseResult streams = db->getCallStreams("conference");
    EXPECT_THAT(columnNames(streams.at(0)),
                ElementsAre("callstreamid", "userid", "starttime", "endtime", "outgoing", "status"));
    EXPECT_THAT(texts(streams, "callstreamid"), ElementsAre("s1", "s2"));
}

TEST_F(CallHistoryQueries, PagesStartAfterTheirAnchorAndHoldAtMostTheCount) {
    for (int i = 0; i < 35; ++i) {
        const std::string n = std::to_string(i);
        // One call per second, all still running, with the users taking turns. The number `i`
        // gives the call id as well as the start.
        stream("s" + n, "c" + n, i % 2 == 0 ? "even" : "odd", 1'700'000'000'000 + i * 1000, 0);
    }
    // Turns start times back into the numbers `i`, so that a page reads as a list of calls.
    const auto starts = [](const DatabaseResult& rows) {
        std::vector<std::int64_t> offsets;
        for (const auto start : ints(rows, "starttime")) {
            offsets.push_back((start - 1'700'000'000'000) / 1000);
        }
        return offsets;
    };
    // An anchor is the start and call id of the last entry already shown; that entry itself is not
    // repeated.
    const auto after = [](int i) { return CallPageAnchor{1'700'000'000'000 + i * 1000, "c" + std::to_string(i)}; };
    EXPECT_THAT(starts(db->getCallHistory(std::nullopt, 3)), ElementsAre(34, 33, 32));
    EXPECT_THAT(starts(db->getCallHistory(after(15), 10)), ElementsAre(14, 13, 12, 11, 10, 9, 8, 7, 6, 5));
    EXPECT_THAT(starts(db->getCallHistory(after(5), 10)), ElementsAre(4, 3, 2, 1, 0));
    EXPECT_TRUE(db->getCallHistory(after(0), 10).empty());
    EXPECT_THAT(starts(db->getCallHistoryWithUser("odd", after(7), 10)), ElementsAre(5, 3, 1));
    // Calls of the same start: by id, highest first, and the anchor's id splits them.
    stream("t1", "tie-b", "odd", 1'700'000'000'000 + 2500, 0);
    // The shared start, 2500, lies between c2 at 2000 and c3 at 3000.
    stream("t2", "tie-a", "even", 1'700'000'000'000 + 2500, 0);
    stream("t3", "tie-c", "even", 1'700'000'000'000 + 2500, 0);
    EXPECT_THAT(texts(db->getCallHistory(after(3), 3), "callid"), ElementsAre("tie-c", "tie-b", "tie-a"));
    EXPECT_THAT(texts(db->getCallHistory(CallPageAnchor{1'700'000'000'000 + 2500, "tie-b"}, 2), "callid"),
                ElementsAre("tie-a", "c2"));
    // A conference is placed by its first stream's start.
    stream("late", "c0", "odd", 1'700'000'000'000 + 99'000, 0);
    // The new stream starts at 99000, but c0 keeps its place at 0. Sorted by its latest stream it
    // would be the newest call and absent from the page after c1.
    EXPECT_THAT(texts(db->getCallHistory(after(1), 5), "callid"), ElementsAre("c0"));
}

TEST_F(CallHistoryQueries, MissedCallsAreIncomingAudioStreamsEndedAfterTheTimeAndNotYetSeen) {
    const std::int64_t t = 1'700'000'000'000;
    struct Stream {
        const char* id;
        const char* userId;
        std::int64_t end;
        int status;
        int outgoing;
        // Whether the stream should add one to the count. Each row that should not differs from a
        // counted one in a single respect.
        bool counted;
    };
    const std::vector<Stream> streams{
        {"missed", "u1", t + 1, missed, 0, true},       {"missedToo", "u1", t + 2, missed, 0, true},
        {"othersMissed", "u2", t + 5, missed, 0, true}, {"mine", "u1", t + 1, missed, placedByMe, false},
        {"video", "u1", t + 1, missed, video, false},   {"seen", "u1", t + 1, missedAndSeen, 0, false},
        {"endedAtTheTime", "u1", t, missed, 0, false},  {"endedBefore", "u1", t - 1, missed, 0, false},
        {"answered", "u1", t + 1, 1, 0, false},
    };
    int expected = 0;
    for (const Stream& s : streams) {
        // All streams start a minute before `t`, so a counted one shows that the end decides, not
        // the start.
        stream(s.id, s.id, s.userId, t - 60'000, s.end, s.status);
        db->setCallStreamOutgoing(s.outgoing, s.id);
        expected += s.counted ? 1 : 0;
    }
    // Three streams count. The one that ended exactly at `t` does not, as the bound is exclusive.
    EXPECT_EQ(db->getMissedCallCount(t), expected);

    // The reset takes no time: seven streams have status 2 here, and the six of u1 change,
    // including those that were never counted.
    db->resetMissedCallCount("u1");
    EXPECT_EQ(db->getMissedCallCount(t), 1);
    // Every one of u1's streams in state 2 is seen now, counted or not; u2's stays.
    EXPECT_EQ(rowCount("call_streams", "status = 2"), 1);
    EXPECT_EQ(getFirstRowInt(db->getCallStreams("othersMissed"), "status"), missed);
}

TEST_F(CallHistoryQueries, MostCalledPersonsComeFirst) {
    stream("a1", "c1", "often", 3000, 3500);
    stream("a2", "c2", "often", 1000, 1500);
    // Still running, so it counts as a call but adds no end time.
    stream("a3", "c3", "often", 5000, 0);
    stream("b1", "c4", "twice", 2000, 2500);
    stream("b2", "c5", "twice", 4000, 4500);
    stream("c1", "c6", "once", 6000, 6500);

    stream("d1", "c7", "alsoOnce", 7000, 7500);
    const DatabaseResult counts = db->getCallCountsPerUser(std::nullopt, 10);
    // The same count: by user id.
    EXPECT_THAT(texts(counts, "userid"), ElementsAre("often", "twice", "alsoOnce", "once"));
    EXPECT_THAT(ints(counts, "count"), ElementsAre(3, 2, 1, 1));
    // The earliest start and the latest known end among the person's streams, whatever the order
    // they were inserted in.
    EXPECT_EQ(counts.at(0).getInt("starttime"), 1000);
    EXPECT_EQ(counts.at(0).getInt("endtime"), 3500);
    // For this query the anchor's number is a call count, not a start time.
    EXPECT_THAT(texts(db->getCallCountsPerUser(CallPageAnchor{3, "often"}, 1), "userid"), ElementsAre("twice"));
    // Equal counts go by ascending user id, unlike calls of equal start, which go by descending
    // call id.
    EXPECT_THAT(texts(db->getCallCountsPerUser(CallPageAnchor{1, "alsoOnce"}, 5), "userid"), ElementsAre("once"));
    EXPECT_TRUE(db->getCallCountsPerUser(CallPageAnchor{1, "once"}, 5).empty());
}

TEST_F(CallHistoryQueries, StreamsAreWrittenOnceAndDeletedPerCallOrAll) {
    db->insertCallStream("s1", "c1", "u1", 1000, placedByMe, running);
    const DatabaseResultRow started = db->getCallStreams("c1").at(0);
    EXPECT_TRUE(started.isNull("endtime"));
    EXPECT_EQ(started.getInt("outgoing"), placedByMe);
    EXPECT_EQ(started.getInt("status"), running);
    // The stream id alone must be unique: a different call, user and start do not help.
    EXPECT_EQ(exceptionText([&] { db->insertCallStream("s1", "c2", "u2", 2000, 0, running); }),
              "Error finalizing SQL.");

    db->setCallStreamOutgoing(placedByMe | video, "s1");
    // This end time does not fit in 32 bits, so it must pass through storing and reading as a
    // 64-bit value.
    db->setCallStreamEnded(5'000'000'000'000, 4, "s1");
    const DatabaseResultRow ended = db->getCallStreams("c1").at(0);
    EXPECT_EQ(ended.getInt("outgoing"), 3);
    EXPECT_EQ(ended.getInt("endtime"), 5'000'000'000'000);
    EXPECT_EQ(ended.getInt("status"), 4);

    stream("s2", "c2", "u2", 2000, 3000);
    // A second stream in c2, so that the history must still show that call once after c1 is
    // deleted.
    stream("s3", "c2", "u3", 2000, 3000);
    db->deleteCallStreams("c1");
    EXPECT_THAT(texts(db->getCallHistory(std::nullopt, 10), "callid"), ElementsAre("c2"));
    db->deleteAllCallStreams();
    EXPECT_EQ(rowCount("call_streams"), 0);
}

} // namespace
} // namespace vantorel::test
