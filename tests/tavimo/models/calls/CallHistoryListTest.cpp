// A contact's call history for the details page: one header per local day, the calls under
// it with their direction, end reason and duration text.

#include "tavimo/models/calls/CallHistoryList.h"

#include "CallRecords.h"
#include "PinnedTimeZone.h"
#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/CallHistoryDate.h"
#include "tavimo/models/calls/CallHistoryItem.h"

#include <QDateTime>
#include <QPointer>
#include <QtTest>

using namespace callstest;

namespace {

// The trailing Z in the text makes this a UTC time, so the result does not depend on the zone a
// test has pinned.
qint64 utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch();
}

// Each row as text: "header <start>" or "call <start> <direction> <endReason> <duration>",
// led by the row's type.
QStringList rows(const CallHistoryList& list) {
    // The rows are flattened to text so that a test can compare order, kind and values of the
    // whole list in one QCOMPARE.
    QStringList shown;
    for (const CallHistoryListType* row : list.items()) {
        QString text = row->property("type").toString();
        if (const auto* date = qobject_cast<const CallHistoryDate*>(row)) {
            text += QStringLiteral(" %1").arg(date->start());
        } else if (const auto* call = qobject_cast<const CallHistoryItem*>(row)) {
            text += QStringLiteral(" %1 %2 %3 %4")
                        .arg(call->start())
                        .arg(call->direction())
                        .arg(call->endReason())
                        .arg(call->duration());
        }
        // A call without a duration text would otherwise end in a blank; trimming turns "call 5000
        // 1 1 " into "call 5000 1 1".
        shown.append(text.trimmed());
    }
    return shown;
}

// A call of a minute with someone not stored.
std::shared_ptr<vantorel::CallHistoryEntry> minuteCall(const std::string& callId, qint64 start) {
    // Direction and end reason are left to the record's defaults, which the tests see as "0 0";
    // the 60'000 ms show as "01:00".
    return entry(callId, {{person("Ada", "Lovelace"), start, start + 60'000}});
}

} // namespace

// Each list test builds a list from a contact id and call entries and compares its rows as text.
// Which calls share a header depends on the local day, so the tests with more than one entry pin
// the time zone; without that, their result would change with the machine they run on.
class CallHistoryListTest : public QObject {
    Q_OBJECT
private slots:
    void durationTexts_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        // Zero is a known duration and has a text, unlike the negative value in the last row of
        // this table.
        QTest::newRow("nothing") << qint64(0) << "00:00";
        // Parts of a second are cut off, not rounded: 59'999 ms are 59 whole seconds, so the
        // minute is not reached.
        QTest::newRow("just under a minute") << qint64(59'999) << "00:59";
        QTest::newRow("a minute") << qint64(60'000) << "01:00";
        QTest::newRow("a minute and a second") << qint64(61'000) << "01:01";
        QTest::newRow("just under an hour") << qint64(3'599'999) << "59:59";
        // The hours appear from the first full hour on; below it the text has minutes and seconds
        // only.
        QTest::newRow("an hour") << qint64(3'600'000) << "01:00:00";
        QTest::newRow("ten hours") << qint64(36'000'000) << "10:00:00";
        // Hours do not roll over into days: 90'000 s / 3600 = 25.
        QTest::newRow("a day and an hour") << qint64(90'000'000) << "25:00:00";
        QTest::newRow("a hundred hours") << qint64(360'000'000) << "100:00:00";
        // This is what end - start gives when the end is still 0: 0 - 1'700'000'000'000. The
        // negative result becomes an empty text.
        QTest::newRow("a start without an end") << qint64(-1'700'000'000'000) << "";
    }
    void durationTexts() {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(formatCallDuration(milliseconds), expected);
    }

    void noEntriesGiveNoRows() { QVERIFY(CallHistoryList("ada", {}).items().isEmpty()); }

    // Berlin is an hour ahead of UTC in December: the two newest calls are on 16 December
    // there, though still on the 15th in UTC.
    void aHeaderOpensEachLocalDay() {
        // Declared before the list, so that the zone is in force while the rows are made.
        const PinnedTimeZone pinned("Europe/Berlin");
        // In Berlin the three calls start at 00:30 and 00:10 on the 16th and at 23:30 on the 15th.
        // Grouped by UTC day they would all fall on the 15th and share a single header.
        const qint64 newest = utc("2026-12-15T23:30:00Z");
        const qint64 afterMidnight = utc("2026-12-15T23:10:00Z");
        const qint64 beforeMidnight = utc("2026-12-15T22:30:00Z");
        const CallHistoryList list("ada", {minuteCall("c3", newest), minuteCall("c2", afterMidnight),
                                           minuteCall("c1", beforeMidnight)});
        // A header carries the start of the first call listed under it, not the midnight of its
        // day.
        QCOMPARE(rows(list), QStringList({
                                 QStringLiteral("header %1").arg(newest),
                                 QStringLiteral("call %1 0 0 01:00").arg(newest),
                                 QStringLiteral("call %1 0 0 01:00").arg(afterMidnight),
                                 QStringLiteral("header %1").arg(beforeMidnight),
                                 QStringLiteral("call %1 0 0 01:00").arg(beforeMidnight),
                             }));
    }

    void aLaterDayAfterAnEarlierOneGetsNoHeader() {
        const PinnedTimeZone pinned("UTC");
        const qint64 yesterday = utc("2026-12-14T12:00:00Z");
        const qint64 today = utc("2026-12-15T12:00:00Z");
        // The entries come oldest first here, against the order of the test above. A change of day
        // alone does not bring a header: the later day's call stays under the earlier day's.
        const CallHistoryList list("ada", {minuteCall("c1", yesterday), minuteCall("c2", today)});
        QCOMPARE(rows(list), QStringList({QStringLiteral("header %1").arg(yesterday),
                                          QStringLiteral("call %1 0 0 01:00").arg(yesterday),
                                          QStringLiteral("call %1 0 0 01:00").arg(today)}));
    }

    void aStartAtTheEpochHasItsHeader() {
        const PinnedTimeZone pinned("UTC");
        // Start 0 is a real time on a real day. Code that took 0 to mean "no day seen yet" would
        // lose this header.
        const CallHistoryList list("ada", {minuteCall("c1", 0)});
        QCOMPARE(rows(list), QStringList({"header 0", "call 0 0 0 01:00"}));
    }

    void aRejectedCallWithoutAnEndHasNoDuration() {
        // The end of 0 makes the duration 0 - 5'000, which is negative, so the row has no duration
        // text. The two numbers left after the start are the incoming direction and the rejected
        // reason.
        const CallHistoryList list("ada", {entry("c1", {{person("Ada", "Lovelace"), 5'000, 0, kIncoming,
                                                         vantorel::CallEndedReasonCallRejected}})});
        QCOMPARE(rows(list), QStringList({"header 5000", "call 5000 1 1"}));
    }

    void aGroupCallShowsTheContactsOwnPart() {
        contactstest::SdkDirectory directory;
        const auto ada = directory.stored("ada@example.org", "Ada", "Lovelace");
        const auto bob = directory.stored("bob@example.org", "Bob", "Builder");
        const auto cy = directory.stored("cy@example.org", "Cy", "Young");
        // The row starts at 10'000 for whichever contact is asked for, while reason and duration
        // come from that contact's record. For Ada that is 110'000 - 20'000 = 90 s, "01:30". For a
        // contact without a record the span runs from the earliest start to the latest end, both
        // Bob's here: 400'000 - 10'000 = 390 s, "06:30".
        const std::vector<Record> call{{bob, 10'000, 400'000, kOutgoing, vantorel::CallEndedReasonNormal},
                                       {ada, 20'000, 110'000, kIncoming, vantorel::CallEndedReasonBusy},
                                       {cy, 30'000, 0, kOutgoing, vantorel::CallEndedReasonNormal}};
        // Ada took part 90 seconds and her leg ended busy; the records differ in direction.
        QCOMPARE(rows(CallHistoryList("ada@example.org", {entry("g1", call)})),
                 QStringList({"header 10000", "call 10000 2 3 01:30"}));
        // Cy's own leg has no end: no time of hers is known.
        QCOMPARE(rows(CallHistoryList("cy@example.org", {entry("g1", call)})),
                 QStringList({"header 10000", "call 10000 2 0 00:00"}));
        // Without a record of the contact: the whole call, with the unknown end reason.
        QCOMPARE(rows(CallHistoryList("dee@example.org", {entry("g1", call)})),
                 QStringList({"header 10000", "call 10000 2 5 06:30"}));
    }

    // An entry whose participants could not be made has no record to read.
    void anEntryWithoutRecordsShowsNoDirectionAndNoDuration() {
        const PinnedTimeZone pinned("UTC");
        const CallHistoryList list("ada", {entry("c1", {})});
        // With no record to take a start from, header and call both stand at 0. The direction is
        // -1, which no recorded call in these tests shows, and 5 is the same unknown reason as for
        // a contact missing from a group call.
        QCOMPARE(rows(list), QStringList({"header 0", "call 0 -1 5"}));
    }

    void theListOwnsItsRows() {
        // The list is held by pointer so that the test can destroy it before the rows are checked.
        // Entries has to be spelled out because make_unique cannot deduce a type from a bare brace
        // list.
        auto list =
            std::make_unique<CallHistoryList>("ada", CallHistoryList::Entries{minuteCall("c1", 1'000)});
        QCOMPARE(list->items().size(), 2);
        // A QPointer turns null when its object is destroyed, so it can be asked about a row after
        // the list has gone.
        QPointer<CallHistoryListType> header = list->items().at(0);
        QPointer<CallHistoryListType> call = list->items().at(1);
        // The header has no QObject parent, so no parent will delete it; that is left to the list.
        QCOMPARE(header->parent(), nullptr);
        list.reset();
        QVERIFY(header.isNull());
        QVERIFY(call.isNull());
    }
};

TAVIMO_TEST_CLASS(CallHistoryListTest);

#include "CallHistoryListTest.moc"
