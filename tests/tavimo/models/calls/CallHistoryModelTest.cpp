// The recent calls: the list the contact service fills, its rows in the recents model and the
// page's proxy in front of them, newest first and filtered by the search text.

#include "tavimo/models/calls/CallHistoryModel.h"

#include "CallRecords.h"
#include "PinnedTimeZone.h"
#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/CallListSortFilterProxyModel.h"
#include "tavimo/models/calls/GroupCallHistoryModel.h"
#include "tavimo/models/calls/RecentList.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

using namespace callstest;

namespace {

using Model = CallHistoryModel;

// A one-to-one call with the person from start to end.
RecentList::Entry call(const std::string& callId, const std::string& firstName, qint64 start, qint64 end = 0,
                       std::int32_t direction = kOutgoing) {
    // An end of 0, the default, means that the call has no end, and the duration role then gives
    // 0.
    return entry(callId, {{person(firstName, "Tester"), start, end, direction}});
}

// Reading through the index lets the same helper serve the model and the proxy. A row outside the
// model gives an invalid index, whose data is an invalid QVariant.
QVariant roleOf(const QAbstractItemModel& model, int row, int role) {
    return model.index(row, 0).data(role);
}

// The names of the rows in the model's order.
QStringList names(const QAbstractItemModel& model) {
    // For the source model this is the order of the list, for the proxy the sorted and filtered
    // one.
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown.append(roleOf(model, row, Model::NameRole).toString());
    }
    return shown;
}

// The recents page's stack: the model over the list, the proxy set up as the page does.
struct RecentsPage {
    explicit RecentsPage(RecentList* list) {
        // The member initialisers have run by now, so both testers are already watching when the
        // model gets its list and the proxy its source.
        model.setList(list);
        proxy.setSourceModel(&model);
    }

    // The order of the members matters: each tester takes a pointer to a member declared above it,
    // and on destruction the testers go first, then the proxy, then the model it reads from.
    Model model;
    CallListSortFilterProxyModel proxy;
    QAbstractItemModelTester modelTester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester proxyTester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

// The tests put entries into a RecentList, as the contact service would, and read the result back
// by role. Those about order and search go through RecentsPage and its proxy; the others look at
// the model alone, where a row number is the position in the list.
class CallHistoryModelTest : public QObject {
    Q_OBJECT
private slots:
    void withoutAListOrEntriesThereAreNoRows() {
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        // On an empty model index(0) is invalid, and data() has to answer it with nothing.
        QCOMPARE(model.data(model.index(0), Model::NameRole), QVariant());
        RecentList list;
        model.setList(&list);
        QCOMPARE(model.rowCount(), 0);
    }

    void appendingAndPrependingAnnounceTheirRows() {
        RecentList list;
        for (int i = 0; i < 5; ++i) {
            // The starts fall from 5'000 to 1'000, so the list is already newest first and the
            // proxy has nothing to reorder yet.
            list.appendItem(call("c" + std::to_string(i), "Old", 1'000 * (5 - i)));
        }
        RecentsPage page(&list);
        // Created after the first five entries, the spy counts only the changes that follow.
        QSignalSpy inserted(&page.model, &QAbstractItemModel::rowsInserted);
        list.appendItem(call("c5", "Oldest", 500));
        list.prependItem(call("c6", "Newest", 90'000));
        QCOMPARE(inserted.size(), 2);
        // Five rows stood at 0 to 4, so the appended one is row 5. Arguments 1 and 2 are the first
        // and last inserted row; being equal, they announce a single row.
        QCOMPARE(inserted[0].at(1).toInt(), 5);
        QCOMPARE(inserted[0].at(2).toInt(), 5);
        // A prepended entry is announced at row 0, which moves the existing rows down by one.
        QCOMPARE(inserted[1].at(1).toInt(), 0);
        QCOMPARE(inserted[1].at(2).toInt(), 0);
        QCOMPARE(names(page.model).first(), QStringLiteral("Newest Tester"));
        QCOMPARE(names(page.model).last(), QStringLiteral("Oldest Tester"));
        // Newest first, also for an appended call that started later than the ones before it.
        list.appendItem(call("c7", "Latest", 100'000));
        // In the source model the last appended call is row 7, the bottom one. The proxy puts it
        // on top because it sorts by start time, not by position in the list.
        QCOMPARE(names(page.proxy), QStringList({"Latest Tester", "Newest Tester", "Old Tester", "Old Tester",
                                                 "Old Tester", "Old Tester", "Old Tester", "Oldest Tester"}));
        // Beginning with the largest value lets the first row pass whatever its start; from then
        // on no start may exceed the one above it.
        qulonglong previous = std::numeric_limits<qulonglong>::max();
        for (int row = 0; row < page.proxy.rowCount(); ++row) {
            const qulonglong start = roleOf(page.proxy, row, Model::StartRole).toULongLong();
            QVERIFY(start <= previous);
            previous = start;
        }
    }

    // Each ended response of a call brings the call's newest entry again.
    void aCallPrependedAgainKeepsItsRowWithTheNewerEntry() {
        RecentList list;
        list.appendItem(call("c1", "Ada", 1'000, 0));
        // Bob's entry goes in front, so Ada's call is row 1 from here on.
        list.prependItem(call("c2", "Bob", 2'000, 0));
        RecentsPage page(&list);
        QSignalSpy inserted(&page.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&page.model, &QAbstractItemModel::dataChanged);
        // Fetched before the update, to be compared with what the role gives after it.
        auto* groupModel = roleOf(page.model, 1, Model::GroupCallDataRole).value<GroupCallHistoryModel*>();
        // The call id "c1" is already in the list, so this entry replaces the old one where it
        // stands. It does not move to the front, as a prepended entry with a new id would.
        list.prependItem(call("c1", "Ada", 1'000, 61'000));
        QCOMPARE(inserted.size(), 0);
        // The update has to arrive as one dataChanged for row 1 and no insert; a second row for
        // the same call would show it twice.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0].at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(page.model.rowCount(), 2);
        QCOMPARE(roleOf(page.model, 1, Model::EndRole), QVariant(qulonglong(61'000)));
        // The new entry's end now counts: 61'000 - 1'000 = 60'000. Before the update the call had
        // no end.
        QCOMPARE(roleOf(page.model, 1, Model::DurationRole), QVariant(qulonglong(60'000)));
        // Only the end has changed, and the proxy sorts by start, so Ada stays below Bob.
        QCOMPARE(names(page.proxy), QStringList({"Bob Tester", "Ada Tester"}));
        // One group-call model per call id.
        QCOMPARE(roleOf(page.model, 1, Model::GroupCallDataRole).value<GroupCallHistoryModel*>(), groupModel);
    }

    void aNewListResetsTheModelAndTheOldOneIsLetGo() {
        RecentList first;
        first.appendItem(call("c1", "Ada", 1'000));
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setList(&first);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The same list again: still one relay of each change.
        model.setList(&first);
        // If setting the same list twice had connected the model twice, this one append would be
        // announced as two inserts.
        first.appendItem(call("c2", "Bob", 2'000));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 2);
        model.setList(nullptr);
        // One reset came from setting the same list again and one from setting null; the spy was
        // created after the first setList().
        QCOMPARE(reset.size(), 2);
        QCOMPARE(model.rowCount(), 0);
        // The model has let go of the list, so neither an append nor a prepend may reach it. The
        // insert count stays at the 1 from before.
        first.appendItem(call("c3", "Cy", 3'000));
        first.prependItem(call("c4", "Dee", 4'000));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    void aListThatGoesEmptiesTheModel() {
        // Held by pointer so that the list can be destroyed while the model lives on.
        auto list = std::make_unique<RecentList>();
        list->appendItem(call("c1", "Ada", 1'000));
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setList(list.get());
        // Nobody tells the model through setList() here. It has to notice the destruction itself,
        // drop its rows and forget the pointer, or the next read would go to a deleted list.
        list.reset();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.list(), nullptr);
    }

    void aOneToOneCallShowsItsRecord() {
        // In UTC a day begins at each multiple of 86'400'000 ms, so the expected dates below can
        // be written as plain numbers.
        const PinnedTimeZone pinned("UTC");
        contactstest::SdkDirectory directory;
        const auto ada = directory.stored("ada@example.org", "Ada", "Lovelace");
        RecentList list;
        // This call starts exactly at the midnight that opens 2 January 1970, and so is its own
        // date.
        list.appendItem(entry("c1", {{ada, 86'400'000, 86'460'000, kIncoming}}));
        // One millisecond earlier is still 1 January, so the date is 0. The call was missed and
        // has no end.
        list.appendItem(entry("c2", {{ada, 86'399'999, 0, kOutgoing, vantorel::CallEndedReasonCallMissed}}));
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setList(&list);
        QCOMPARE(roleOf(model, 0, Model::NameRole), QVariant(QStringLiteral("Ada Lovelace")));
        QCOMPARE(roleOf(model, 0, Model::ContactIdRole), QVariant(QStringLiteral("ada@example.org")));
        QCOMPARE(roleOf(model, 0, Model::StartRole), QVariant(qulonglong(86'400'000)));
        QCOMPARE(roleOf(model, 0, Model::EndRole), QVariant(qulonglong(86'460'000)));
        QCOMPARE(roleOf(model, 0, Model::DurationRole), QVariant(qulonglong(60'000)));
        QCOMPARE(roleOf(model, 0, Model::DateRole), QVariant(qulonglong(86'400'000)));
        QCOMPARE(roleOf(model, 0, Model::NormalCallRole), QVariant(true));
        // False stands for an incoming call and true for an outgoing one, as the second row shows.
        QCOMPARE(roleOf(model, 0, Model::CallDirectionRole), QVariant(false));
        QCOMPARE(roleOf(model, 0, Model::GroupCallRole), QVariant(false));
        // Without an end: an int 0.
        QCOMPARE(roleOf(model, 1, Model::DurationRole), QVariant(0));
        QCOMPARE(roleOf(model, 1, Model::EndRole), QVariant(qulonglong(0)));
        QCOMPARE(roleOf(model, 1, Model::DateRole), QVariant(qulonglong(0)));
        // The missed reason is enough to make this false.
        QCOMPARE(roleOf(model, 1, Model::NormalCallRole), QVariant(false));
        QCOMPARE(roleOf(model, 1, Model::CallDirectionRole), QVariant(true));
        // The model answers its own roles only: the display role gives an invalid value, and so
        // does the number after GroupCallDataRole.
        QCOMPARE(roleOf(model, 1, Qt::DisplayRole), QVariant());
        QCOMPARE(roleOf(model, 1, Model::GroupCallDataRole + 1), QVariant());
        // A one-to-one call has a group-call model too, with a single row for its one record.
        auto* single = roleOf(model, 0, Model::GroupCallDataRole).value<GroupCallHistoryModel*>();
        QVERIFY(single != nullptr);
        QCOMPARE(single->rowCount(), 1);
    }

    // The page formats a section's day in local time: a call half an hour after midnight in
    // Berlin belongs to the day it started there.
    void theDateIsTheLocalDay() {
        const PinnedTimeZone pinned("Europe/Berlin");
        // In Berlin this is 00:30 on 16 December.
        const qint64 start = QDateTime::fromString("2026-12-15T23:30:00Z", Qt::ISODate).toMSecsSinceEpoch();
        RecentList list;
        list.appendItem(call("c1", "Ada", start, start + 1'000));
        Model model;
        model.setList(&list);
        const auto day = roleOf(model, 0, Model::DateRole).toLongLong();
        // The expected value is built in local time, which is Berlin while the zone is pinned:
        // midnight there is 23:00 UTC on the 15th. A date cut at UTC midnight would name the 15th.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(day), QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    }

    void aGroupCallTakesItsFirstRecord() {
        contactstest::SdkDirectory directory;
        const auto ada = directory.stored("ada@example.org", "Ada", "Lovelace");
        const auto bob = directory.stored("bob@example.org", "Bob", "Builder");
        const auto cy = directory.stored("cy@example.org", "Cy", "Young");
        RecentList list;
        // Each record differs in start and end, so the checks below can tell whether a role reads
        // the first record or the whole call.
        list.appendItem(entry("g1", {{bob, 10'000, 40'000, kOutgoing, vantorel::CallEndedReasonBusy},
                                     {ada, 20'000, 90'000, kOutgoing},
                                     {cy, 30'000, 80'000, kOutgoing}}));
        list.appendItem(entry("g2", {{ada, 1'000, 2'000, kOutgoing}, {bob, 1'000, 2'000, kIncoming}}));
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setList(&list);
        // The names keep the order of the records and are not sorted, or Ada would come first.
        QCOMPARE(roleOf(model, 0, Model::NameRole),
                 QVariant(QStringLiteral("Bob Builder, Ada Lovelace, Cy Young")));
        QCOMPARE(roleOf(model, 0, Model::GroupCallRole), QVariant(true));
        QCOMPARE(roleOf(model, 0, Model::ContactIdRole), QVariant(QStringLiteral("bob@example.org")));
        // Bob's record ended busy, and as the first one it decides, although the others did not.
        QCOMPARE(roleOf(model, 0, Model::NormalCallRole), QVariant(false));
        // This is the first record's own time, 40'000 - 10'000. It is not EndRole minus StartRole,
        // which would be 80'000.
        QCOMPARE(roleOf(model, 0, Model::DurationRole), QVariant(qulonglong(30'000)));
        QCOMPARE(roleOf(model, 0, Model::StartRole), QVariant(qulonglong(10'000)));
        // The end, unlike the duration, is the latest of all records: Ada's 90'000, not Bob's
        // 40'000.
        QCOMPARE(roleOf(model, 0, Model::EndRole), QVariant(qulonglong(90'000)));
        QCOMPARE(roleOf(model, 0, Model::CallDirectionRole), QVariant(true));
        // One incoming record is enough to make this false, even though the first record is
        // outgoing.
        QCOMPARE(roleOf(model, 1, Model::CallDirectionRole), QVariant(false));
        auto* group = roleOf(model, 0, Model::GroupCallDataRole).value<GroupCallHistoryModel*>();
        QVERIFY(group != nullptr);
        // The model is the parent of the group-call models and deletes them with itself, so a page
        // must not use one after the model has gone.
        QCOMPARE(group->parent(), &model);
        QCOMPARE(group->allContactIds(),
                 QStringList({"bob@example.org", "ada@example.org", "cy@example.org"}));
        // Reading the role again gives the same object and does not create another; a different
        // call gets its own.
        QCOMPARE(roleOf(model, 0, Model::GroupCallDataRole).value<GroupCallHistoryModel*>(), group);
        QVERIFY(roleOf(model, 1, Model::GroupCallDataRole).value<GroupCallHistoryModel*>() != group);
    }

    // The SDK gives an entry without records when no participant could be made for its rows.
    void anEntryWithoutRecordsShowsNothingToRead() {
        RecentList list;
        list.appendItem(entry("c1", {}));
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setList(&list);
        // The text roles still give a string, though an empty one, and not the invalid value that
        // an unknown role gives.
        QCOMPARE(roleOf(model, 0, Model::NameRole), QVariant(QString()));
        QCOMPARE(roleOf(model, 0, Model::ContactIdRole), QVariant(QString()));
        QCOMPARE(roleOf(model, 0, Model::DurationRole), QVariant(0));
        QCOMPARE(roleOf(model, 0, Model::NormalCallRole), QVariant(false));
        QCOMPARE(roleOf(model, 0, Model::CallDirectionRole), QVariant(false));
        QCOMPARE(roleOf(model, 0, Model::GroupCallRole), QVariant(false));
        auto* group = roleOf(model, 0, Model::GroupCallDataRole).value<GroupCallHistoryModel*>();
        // Even without records there is a model behind this role, just one with no rows, so the
        // caller does not get null.
        QVERIFY(group != nullptr);
        QCOMPARE(group->rowCount(), 0);
    }

    void theSearchMatchesTheTypedTextInAnyCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // An empty text filters nothing out, and the rows appear newest first, the reverse of the
        // order in which the test appends them.
        QTest::newRow("nothing typed")
            << QString()
            << QStringList({"Ann (Sales) Tester", "Bert +44 Tester", "Annabel Tester", "Carl Tester"});
        // Case is ignored in both the typed text and the name.
        QTest::newRow("three letters") << "aNn" << QStringList({"Ann (Sales) Tester", "Annabel Tester"});
        // The text is taken literally. As a regular expression "(s" would be an unclosed group and
        // could not match. The hit also shows that a match may lie inside the name.
        QTest::newRow("a parenthesis") << "(s" << QStringList({"Ann (Sales) Tester"});
        // A leading plus would have nothing to repeat in a regular expression; here it is an
        // ordinary character.
        QTest::newRow("a plus") << "+44" << QStringList({"Bert +44 Tester"});
        // As a pattern "a.n" would match "Ann" and "Annabel". Taken literally it needs a real dot,
        // which none of the names has.
        QTest::newRow("a dot") << "a.n" << QStringList();
        QTest::newRow("nobody") << "Zed" << QStringList();
    }
    void theSearchMatchesTheTypedTextInAnyCase() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        RecentList list;
        list.appendItem(call("c1", "Carl", 1'000));
        list.appendItem(call("c2", "Annabel", 2'000));
        list.appendItem(call("c3", "Bert +44", 3'000));
        list.appendItem(call("c4", "Ann (Sales)", 4'000));
        // The proxy is filled before the text is set, so the filter has to be applied again to
        // rows that are already there.
        RecentsPage page(&list);
        QSignalSpy changed(&page.proxy, &CallListSortFilterProxyModel::searchTextChanged);
        page.proxy.setSearchText(text);
        QCOMPARE(page.proxy.searchText(), text);
        // The search text is empty to begin with, so setting an empty one changes nothing and
        // gives no signal.
        QCOMPARE(changed.size(), text.isEmpty() ? 0 : 1);
        QCOMPARE(names(page.proxy), expected);
    }
};

TAVIMO_TEST_CLASS(CallHistoryModelTest);

#include "CallHistoryModelTest.moc"
