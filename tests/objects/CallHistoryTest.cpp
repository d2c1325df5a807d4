// The call history over a real keyed database: stored status and direction bits turned into
// values, conference calls with their streams, entries grouped by local day, paging, the
// per-person history, and the people called most.

#include "PeopleEngine.h"

#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallHistory.h"
#include "communication-sdk/CallHistoryCall.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/CallHistoryGroup.h"
#include "communication-sdk/FavoriteCallHistory.h"
#include "communication-sdk/FavoriteCallHistoryEntry.h"
#include "handlers/directory/PhonebookHandler.h"
#include "misc/Helper.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Times in this file are in milliseconds, so one hour is 60 * 60 * 1000. The end times below add
// smaller amounts in the same unit, such as 60'000 for one minute.
constexpr std::int64_t hour = 3'600'000;
// Outgoing column bits.
constexpr int placedByMe = 1;
// The bits are independent: video without placedByMe is an incoming video call, and 0 is an
// incoming call without video.
constexpr int video = 2;

// Adds a phone book and short helpers to the base fixture, which supplies db, engine, log and the
// person helpers. Calls are written straight into the database and then read back through a
// CallHistory.
class CallHistoryTest : public PeopleEngine {
protected:
    // Default member initialisers run before this body, so phonebook already exists although it is
    // declared further down. It needs the database before a history is loaded, because histories
    // get their participants through it.
    CallHistoryTest() { phonebook->setDatabase(db); }

    // A stream of the call with the person; end 0 leaves it running.
    void stream(const std::string& callId, const std::string& name, std::int64_t start, std::int64_t end, int outgoing,
                int status) {
        // The person's name makes the key unique within a call: bob and carol in c1 become
        // "c1/bob" and "c1/carol". Streams sharing a call id are what later makes one conference
        // entry.
        const std::string streamId = callId + "/" + name;
        db->insertCallStream(streamId, callId, name + "@example.org", start, outgoing, 0);
        // The status is written together with the end, so for a running stream the status argument
        // is ignored.
        if (end != 0) {
            db->setCallStreamEnded(end, status, streamId);
        }
    }

    // Returns a history with its first page already loaded. Paging tests call loadMore again on
    // the same object, since the position reached is kept there.
    std::shared_ptr<CallHistory> history(int count) {
        auto made = std::make_shared<CallHistory>(db, phonebook);
        made->loadMore(count);
        return made;
    }

    // Keeps the order of the entries, so comparing the result with ElementsAre checks the sorting
    // as well as the content.
    static std::vector<std::string> callIds(const std::vector<std::shared_ptr<CallHistoryEntry>>& entries) {
        std::vector<std::string> found;
        for (const auto& entry : entries) {
            found.push_back(entry->getCallId());
        }
        return found;
    }

    std::shared_ptr<PhonebookHandler> phonebook = std::make_shared<PhonebookHandler>();
    // A fixed moment keeps every expected time repeatable. Which local day it falls on depends on
    // the machine's time zone, so the grouping test derives its days from it rather than assuming
    // them.
    const std::int64_t base = 1'700'000'000'000;
};

TEST_F(CallHistoryTest, StoredStatusesMapToEndReasons) {
    struct Case {
        int stored;
        int mapped;
    };
    // Most values map to themselves, but 10 is folded into 2, while 12 and -1 fall back to 0. The
    // next test shows 0 read as a normal end and 2 as a missed call.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {5, 5}, {9, 9}, {10, 2}, {11, 11}, {12, 0}, {-1, 0}}) {
        EXPECT_EQ(CallHistory::mapStoredStatus(c.stored), c.mapped) << c.stored;
    }
}

TEST_F(CallHistoryTest, OneToOneCallsCarryTheirDirectionVideoAndStatus) {
    // Only Bob is stored beforehand; Carol is left out on purpose, so that her entry shows what a
    // participant unknown to the database looks like.
    person("bob", "Bob", "Smith");
    stream("c1", "bob", base, base + 60'000, placedByMe, 0);
    stream("c2", "carol", base + hour, base + hour + 5'000, video, 2);
    // Clearing the missed call count must not alter how the call ended: the entry is still
    // expected to report a missed call afterwards.
    db->resetMissedCallCount("carol@example.org");
    const auto loaded = history(10);
    // The newest start comes first: c2 begins an hour after c1. This is an ASSERT because the
    // entries are indexed below.
    ASSERT_THAT(callIds(loaded->getEntries()), ElementsAre("c2", "c1"));

    const auto missed = loaded->getEntries()[0];
    ASSERT_EQ(missed->getCalls().size(), 1u);
    // Direction 1 is incoming, since only the video bit was stored; the placed call below gives 0.
    EXPECT_EQ(missed->getDirection(), 1);
    EXPECT_TRUE(missed->hasVideo());
    EXPECT_EQ(missed->getStatus(), CallEndedReasonCallMissed);
    // Carol was not stored: the phone book stores her under her user id.
    EXPECT_EQ(missed->getParticipant()->getId(), "carol@example.org");
    EXPECT_EQ(missed->getParticipant()->getLastName(), "carol@example.org");

    const auto placed = loaded->getEntries()[1];
    EXPECT_FALSE(placed->isConferenceCall());
    EXPECT_EQ(placed->getDirection(), 0);
    EXPECT_FALSE(placed->hasVideo());
    EXPECT_EQ(placed->getStatus(), CallEndedReasonNormal);
    EXPECT_EQ(placed->getParticipant()->getFirstName(), "Bob");
    EXPECT_EQ(placed->getDuration(), 60'000);
    EXPECT_FALSE(placed->isOngoing());
}

TEST_F(CallHistoryTest, ConferenceCallsListTheirStreamsAndMixTheirDirections) {
    // The streams are inserted in the order bob, carol, dave, but start at 2, 1 and 3 seconds
    // after base. Carol must therefore come first among the calls, which shows sorting by start
    // and not by insertion.
    stream("c1", "bob", base + 2'000, base + 90'000, placedByMe, 0);
    stream("c1", "carol", base + 1'000, base + 50'000, 0, 1);
    stream("c1", "dave", base + 3'000, base + 70'000, 0, 0);
    // The history is a temporary that ends with this statement; copying the shared pointer keeps
    // the entry alive for the checks.
    const auto entry = history(10)->getEntries().at(0);
    EXPECT_TRUE(entry->isConferenceCall());
    ASSERT_EQ(entry->getCalls().size(), 3u);
    EXPECT_EQ(entry->getCalls()[0]->getParticipant()->getId(), "carol@example.org");
    // Several people took part, so there is no single participant to give and callers must expect
    // null here.
    EXPECT_EQ(entry->getParticipant(), nullptr);
    // Direction 2 stands for mixed: Bob's stream was placed by the user and the other two were
    // incoming.
    EXPECT_EQ(entry->getDirection(), 2);
    EXPECT_EQ(entry->getStatus(), CallEndedReasonUnknown);
    // Start and end may come from different streams: the earliest start is Carol's and the latest
    // end is Bob's, giving a span of 89 seconds.
    EXPECT_EQ(entry->getStartTime(), base + 1'000);
    EXPECT_EQ(entry->getEndTime(), base + 90'000);
}

TEST_F(CallHistoryTest, RunningStreamsHaveNoDurationAndTheEntryIsOngoing) {
    stream("c1", "bob", base, 0, placedByMe, 0);
    const auto entry = history(10)->getEntries().at(0);
    // A running stream has an end of 0, so plainly subtracting the start would give a large
    // negative duration; 0 is expected instead.
    EXPECT_EQ(entry->getCalls().at(0)->getDuration(), 0);
    EXPECT_TRUE(entry->getCalls().at(0)->isOngoing());
    EXPECT_TRUE(entry->isOngoing());
    EXPECT_EQ(entry->getEndTime(), 0);
}

TEST_F(CallHistoryTest, EntryValuesWithZeroStartsOrNoCalls) {
    const CallHistoryEntry empty("c0", {});
    EXPECT_EQ(empty.getStartTime(), 0);
    EXPECT_EQ(empty.getEndTime(), 0);
    // Without calls the direction is 2, the same value as for mixed directions, so 2 alone does
    // not prove that there are several calls.
    EXPECT_EQ(empty.getDirection(), 2);
    EXPECT_EQ(empty.getStatus(), CallEndedReasonUnknown);
    EXPECT_EQ(empty.getParticipant(), nullptr);
    EXPECT_FALSE(empty.isOngoing());
    // The first call has a start of 0 and an end of 5, the second runs from 3 to 9.
    const CallHistoryEntry zeroStart("c1", {std::make_shared<CallHistoryCall>(nullptr, 0, 5, 1, 0, 0),
                                            std::make_shared<CallHistoryCall>(nullptr, 3, 9, 1, 0, 0)});
    // A start of 0 counts as not set and is passed over. The entry therefore starts at 3 and lasts
    // 9 - 3 = 6; taking 0 as the minimum would give 9.
    EXPECT_EQ(zeroStart.getStartTime(), 3);
    EXPECT_EQ(zeroStart.getDirection(), 1);
    EXPECT_EQ(zeroStart.getDuration(), 6);
}

TEST_F(CallHistoryTest, GroupsFollowTheLocalDayOfEachEntry) {
    const std::int64_t monday = Helper::startOfDay(base);
    // One hour before midnight always falls on the previous day, and startOfDay then finds its
    // beginning. Subtracting 24 hours could miss it where clocks change and a day has 23 or 25
    // hours.
    const std::int64_t sunday = Helper::startOfDay(monday - hour);
    stream("c1", "bob", monday + 10 * hour, monday + 11 * hour, placedByMe, 0);
    stream("c2", "bob", monday + 9 * hour, monday + 10 * hour, placedByMe, 0);
    stream("c3", "bob", sunday + 12 * hour, sunday + 13 * hour, placedByMe, 0);
    const auto groups = history(10)->getGroups();
    // Three entries make two groups, the newer day first, and within a day the later call first:
    // c1 at ten hours precedes c2 at nine.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->getDay(), monday);
    EXPECT_THAT(callIds(groups[0]->getEntries()), ElementsAre("c1", "c2"));
    EXPECT_EQ(groups[1]->getDay(), sunday);
    EXPECT_THAT(callIds(groups[1]->getEntries()), ElementsAre("c3"));
    EXPECT_THAT(std::make_shared<CallHistory>(db, phonebook)->getGroups(), IsEmpty());
}

TEST_F(CallHistoryTest, PagesFollowOneAnotherAndStopAtTheEnd) {
    // Each call is an hour older than the one before, so newest first gives c100 to c124 and the
    // entry at index i is c(100 + i).
    for (int i = 0; i < 25; ++i) {
        stream("c" + std::to_string(100 + i), "bob", base - i * hour, base - i * hour + 1'000, placedByMe, 0);
    }
    const auto paged = history(10);
    EXPECT_EQ(paged->getEntries().size(), 10u);
    // Further pages are appended to the entries already loaded: 10, then 20, then 25 because only
    // five are left. Asking once more changes nothing.
    paged->loadMore(10);
    EXPECT_EQ(paged->getEntries().size(), 20u);
    EXPECT_EQ(paged->getEntries()[10]->getCallId(), "c110");
    paged->loadMore(10);
    EXPECT_EQ(paged->getEntries().size(), 25u);
    EXPECT_EQ(paged->getEntries().back()->getCallId(), "c124");
    paged->loadMore(10);
    EXPECT_EQ(paged->getEntries().size(), 25u);
}

// Calls stored while the history is shown come before its first entry: the next page still
// starts after the last call loaded, neither repeating one nor leaving one out.
TEST_F(CallHistoryTest, CallsStoredBetweenPagesMoveNoPage) {
    for (int i = 0; i < 20; ++i) {
        stream("c" + std::to_string(100 + i), "bob", base - i * hour, base - i * hour + 1'000, placedByMe, 0);
    }
    const auto paged = history(10);
    // With a page start counted from the newest call, these two would shift everything by two
    // places and the second page would begin again at c108. Continuing after c109 gives c110.
    stream("newer", "bob", base + hour, base + hour + 1'000, placedByMe, 0);
    stream("newest", "carol", base + 2 * hour, base + 2 * hour + 1'000, placedByMe, 0);
    paged->loadMore(10);
    const std::vector<std::string> loaded = callIds(paged->getEntries());
    ASSERT_EQ(loaded.size(), 20u);
    EXPECT_EQ(loaded[9], "c109");
    EXPECT_EQ(loaded[10], "c110");
    EXPECT_EQ(loaded.back(), "c119");
}

TEST_F(CallHistoryTest, PersonHistoryHoldsTheCallsThePersonTookPartIn) {
    person("bob");
    stream("c1", "bob", base, base + 1'000, placedByMe, 0);
    stream("c2", "carol", base + hour, base + hour + 1'000, placedByMe, 0);
    stream("c3", "carol", base + 2 * hour, base + 2 * hour + 1'000, 0, 0);
    stream("c3", "bob", base + 2 * hour, base + 2 * hour + 2'000, 0, 0);
    // Made directly because the history helper would first load a page for everyone.
    auto loaded = std::make_shared<CallHistory>(db, phonebook);
    loaded->loadMore(storedPerson("bob@example.org"), 10);
    // c2 is left out since Bob had no stream in it. c3 is kept whole, with Carol's stream too,
    // which is why it counts as a conference call.
    EXPECT_THAT(callIds(loaded->getEntries()), ElementsAre("c3", "c1"));
    EXPECT_TRUE(loaded->getEntries()[0]->isConferenceCall());
    // The object keeps no person: the next page of the whole history starts after the last
    // call loaded, and none is older.
    loaded->loadMore(10);
    EXPECT_THAT(callIds(loaded->getEntries()), ElementsAre("c3", "c1"));
}

TEST_F(CallHistoryTest, WithoutDatabaseOrPhoneBookNothingOrNoCallsAreLoaded) {
    stream("c1", "bob", base, base + 1'000, placedByMe, 0);
    // Without a phone book the entry is still loaded, but its streams are dropped because no
    // participant can be found for them.
    const auto withoutPhonebook = std::make_shared<CallHistory>(db, nullptr);
    withoutPhonebook->loadMore(10);
    ASSERT_EQ(withoutPhonebook->getEntries().size(), 1u);
    EXPECT_THAT(withoutPhonebook->getEntries()[0]->getCalls(), IsEmpty());
    EXPECT_TRUE(log.has("Trying to get participant from invalid PhonebookHandlerPtr"));

    auto loaded = std::make_shared<CallHistory>(db, phonebook);
    // The history was built while both objects lived. Dropping the fixture's pointers leaves it
    // without a database, so it must not be relied on to keep one alive.
    phonebook.reset();
    db.reset();
    loaded->loadMore(10);
    EXPECT_THAT(loaded->getEntries(), IsEmpty());
    EXPECT_TRUE(log.has("Trying to load more CallHistory entries with an invalid DatabasePtr"));
}

TEST_F(CallHistoryTest, FavouritesComeMostStreamsFirstWithTheirFirstStartAndLastEnd) {
    for (int i = 0; i < 5; ++i) {
        stream("b" + std::to_string(i), "bob", base + i * hour, base + i * hour + 1'000, placedByMe, 0);
    }
    for (int i = 0; i < 3; ++i) {
        stream("c" + std::to_string(i), "carol", base - i * hour, base - i * hour + 2'000, 0, 0);
    }
    FavoriteCallHistory favourites(db, engine);
    // The first page holds one person, Bob with five streams; the second continues with Carol and
    // appends her instead of replacing him.
    favourites.loadMore(1);
    favourites.loadMore(5);
    const auto& entries = favourites.getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->getParticipant()->getId(), "bob@example.org");
    EXPECT_EQ(entries[0]->getCount(), 5);
    EXPECT_EQ(entries[0]->getStartTime(), base);
    // Bob's last stream starts four hours after base and lasts one second. Carol's calls run
    // backwards in time, so her last end belongs to the first stream inserted.
    EXPECT_EQ(entries[0]->getEndTime(), base + 4 * hour + 1'000);
    EXPECT_EQ(entries[1]->getParticipant()->getId(), "carol@example.org");
    EXPECT_EQ(entries[1]->getCount(), 3);
    EXPECT_EQ(entries[1]->getStartTime(), base - 2 * hour);
    EXPECT_EQ(entries[1]->getEndTime(), base + 2'000);
    EXPECT_TRUE(log.has("Loading call history for userid carol@example.org"));
}

// A person skipped is read once: the next page starts after them, not after the entries kept.
TEST_F(CallHistoryTest, FavouritesSkipWhomTheEngineCannotGiveAndPassItsErrorsOn) {
    // Bob gets two streams and Carol one, so he is read first and the page size of 1 below stops
    // between them.
    stream("b0", "bob", base, base + 1'000, placedByMe, 0);
    stream("b1", "bob", base + hour, base + hour + 1'000, placedByMe, 0);
    stream("c0", "carol", base, base + 1'000, placedByMe, 0);
    FavoriteCallHistory orphan(db, nullptr);
    orphan.loadMore(5);
    EXPECT_THAT(orphan.getEntries(), IsEmpty());

    // WillOnce allows a single lookup of Bob. If the second page began with him again, the mock
    // would report the extra call.
    EXPECT_CALL(*engine, getParticipantFromUserIdCreate("bob@example.org", _, "", ""))
        .WillOnce(::testing::Return(nullptr));
    EXPECT_CALL(*engine, getParticipantFromUserIdCreate("carol@example.org", _, "", ""))
        .WillOnce(::testing::Throw(std::runtime_error("Calling interface while DB is not open.")));
    FavoriteCallHistory favourites(db, engine);
    favourites.loadMore(1);
    EXPECT_THAT(favourites.getEntries(), IsEmpty());
    // The page goes on to Carol, whose lookup throws, and the exception reaches the caller instead
    // of being treated like a skipped person.
    EXPECT_THROW(favourites.loadMore(5), std::runtime_error);

    phonebook.reset();
    db.reset();
    favourites.loadMore(5);
    EXPECT_TRUE(log.has("Trying to load more FavoriteCallHistory entries with invalid DatabasePtr"));
}

TEST_F(CallHistoryTest, MissedCallCountLeavesOutMissedVideoCalls) {
    // All three calls ended as missed, but only c1 is counted: c2 has the video bit and c3 was
    // placed by the user.
    stream("c1", "bob", base, base + 1'000, 0, 2);
    stream("c2", "bob", base, base + 1'000, video, 2);
    stream("c3", "bob", base, base + 1'000, placedByMe, 2);
    EXPECT_EQ(db->getMissedCallCount(0), 1);
    db->resetMissedCallCount("bob@example.org");
    EXPECT_EQ(db->getMissedCallCount(0), 0);
    // Resetting the count removes nothing from the history, where all three calls remain.
    EXPECT_EQ(history(10)->getEntries().size(), 3u);
}

} // namespace
} // namespace vantorel::test
