// The call history models' common rules (roles, the day a call is listed under, a group
// call's name) and the rows of one past group call.

#include "tavimo/models/calls/GroupCallHistoryModel.h"

#include "CallRecords.h"
#include "PinnedTimeZone.h"
#include "SdkDirectory.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QtTest>
#include <limits>

using namespace callstest;

namespace {

// The text needs its closing Z: Qt::ISODate reads a time without an offset as local time, and the
// value would then depend on the time zone in force.
qint64 utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch();
}

// "First1 Last1, …, First<count> Last<count>"
QString names(int count) {
    QStringList all;
    for (int i = 1; i <= count; ++i) {
        // One arg() fills both places marked %1, so i = 2 gives "First2 Last2". A count of 0
        // leaves the list empty and the result an empty string.
        all.append(QStringLiteral("First%1 Last%1").arg(i));
    }
    return all.join(QStringLiteral(", "));
}

// Makes the indexes that a view never asks for.
class IndexMaker : public GroupCallHistoryModel {
public:
    using GroupCallHistoryModel::GroupCallHistoryModel;
    // index() gives an invalid index for a row that does not exist, so data() would never see the
    // row number. createIndex() is protected and checks no range, hence the subclass.
    QModelIndex rowIndex(int row) const { return createIndex(row, 0); }
};

} // namespace

class GroupCallHistoryModelTest : public QObject {
    Q_OBJECT
private slots:
    void rolesHaveTheirQmlNames() {
        GroupCallHistoryModel model({});
        // The numbers are written out instead of taken from the enum, so that a role inserted or
        // moved makes the test fail. The two checks after it tie the enum's first and last role to
        // the same numbers.
        const QHash<int, QByteArray> expected{
            {256, "name"},        {257, "start"},         {258, "end"},           {259, "duration"},
            {260, "date"},        {261, "normalCall"},    {262, "callDirection"}, {263, "contactId"},
            {264, "isGroupCall"}, {265, "groupCallData"},
        };
        QCOMPARE(model.roleNames(), expected);
        QCOMPARE(int(BaseCallHistoryModel::NameRole), 256);
        QCOMPARE(int(BaseCallHistoryModel::GroupCallDataRole), 265);
    }

    // Up to the bound all names are listed. Above it, one name fewer than the bound is kept and
    // the rest counted: 4 records with bound 3 give 2 names and 4 - 2 = 2 others. The count is
    // thus at least 2, and "other people" needs no singular. A bound of 0 or less means no bound.
    void groupCallName_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("expected");
        // With the largest int as bound, a sum such as bound + 1 would overflow; this row keeps
        // such arithmetic out.
        const int all = std::numeric_limits<int>::max();
        QTest::newRow("no records") << 0 << 3 << QString();
        QTest::newRow("as many as the bound") << 3 << 3 << names(3);
        QTest::newRow("one more than the bound") << 4 << 3 << names(2) + " and 2 other people";
        QTest::newRow("two more than the bound") << 5 << 3 << names(2) + " and 3 other people";
        QTest::newRow("bound 1") << 2 << 1 << QStringLiteral(" and 2 other people");
        QTest::newRow("bound 0") << 4 << 0 << names(4);
        QTest::newRow("negative bound") << 4 << -1 << names(4);
        QTest::newRow("bound above the count") << 2 << 3 << names(2);
        QTest::newRow("largest bound") << 4 << all << names(4);
    }
    void groupCallName() {
        QFETCH(int, records);
        QFETCH(int, bound);
        QFETCH(QString, expected);
        QCOMPARE(BaseCallHistoryModel::groupCallName(namedRecords(records), bound), expected);
        // The model's own method must follow the same rule as the static one, over the records it
        // holds.
        QCOMPARE(GroupCallHistoryModel(namedRecords(records)).boundedName(bound), expected);
    }

    void objectNameListsAtMost999Names() {
        QCOMPARE(GroupCallHistoryModel(namedRecords(999)).objectName(), names(999));
        // 1000 records are one more than the bound of 999, so 998 names remain and 2 people are
        // counted.
        QCOMPARE(GroupCallHistoryModel(namedRecords(1000)).objectName(), names(998) + " and 2 other people");
    }

    void dayStartIsTheLocalMidnight_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("epoch") << QByteArray("UTC") << qint64(0) << qint64(0);
        QTest::newRow("last millisecond of day 0") << QByteArray("UTC") << qint64(86'399'999) << qint64(0);
        QTest::newRow("day 1") << QByteArray("UTC") << qint64(86'400'000) << qint64(86'400'000);
        // One millisecond before the epoch belongs to the day before. A division that rounds
        // towards zero would give 0 here.
        QTest::newRow("before the epoch") << QByteArray("UTC") << qint64(-1) << qint64(-86'400'000);
        // Half past midnight in Berlin is still the day before in UTC.
        QTest::newRow("just after local midnight")
            << QByteArray("Europe/Berlin") << utc("2026-12-15T23:30:00Z") << utc("2026-12-15T23:00:00Z");
        // New York is five hours behind UTC in December: 04:30 UTC on the 16th is 23:30 on the
        // 15th there, and that day began at 05:00 UTC on the 15th.
        QTest::newRow("just before local midnight")
            << QByteArray("America/New_York") << utc("2026-12-16T04:30:00Z") << utc("2026-12-15T05:00:00Z");
        // The day a summer time begins is 23 hours long.
        QTest::newRow("summer time begins")
            << QByteArray("Europe/Berlin") << utc("2026-03-29T21:00:00Z") << utc("2026-03-28T23:00:00Z");
    }
    void dayStartIsTheLocalMidnight() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, time);
        QFETCH(qint64, expected);
        // A named object, so that the zone stays set until the slot ends; a temporary would be
        // gone before the day is worked out.
        const PinnedTimeZone pinned(zone.constData());
        // In the summer time row, 21:00 UTC is 23:00 in Berlin, two hours ahead, but midnight was
        // only one hour ahead. Going back 23 clock hours would give 22:00 UTC, an hour before the
        // right 23:00.
        QCOMPARE(BaseCallHistoryModel::localDayStart(time), expected);
    }

    void rowsShowEachRecord() {
        // The date role gives the start of the local day, so the zone is fixed before the rows are
        // read.
        const PinnedTimeZone pinned("UTC");
        GroupCallHistoryModel model(records({
            {person("Ada", "Lovelace"), 1'000, 61'000, kOutgoing, vantorel::CallEndedReasonNormal},
            {person("Bob", "Builder"), 86'400'500, 0, kIncoming, vantorel::CallEndedReasonCallRejected},
        }));
        // Checks the model against the rules of Qt's item models and reports a breach as a failure
        // of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 2);
        const QModelIndex ada = model.index(0);
        QCOMPARE(ada.data(GroupCallHistoryModel::NameRole), QVariant(QStringLiteral("Ada Lovelace")));
        QCOMPARE(ada.data(GroupCallHistoryModel::StartRole), QVariant(qulonglong(1'000)));
        QCOMPARE(ada.data(GroupCallHistoryModel::EndRole), QVariant(qulonglong(61'000)));
        // The end less the start: 61,000 - 1,000 = 60,000 milliseconds.
        QCOMPARE(ada.data(GroupCallHistoryModel::DurationRole), QVariant(qulonglong(60'000)));
        QCOMPARE(ada.data(GroupCallHistoryModel::DateRole), QVariant(qulonglong(0)));
        QCOMPARE(ada.data(GroupCallHistoryModel::NormalCallRole), QVariant(true));
        QCOMPARE(ada.data(GroupCallHistoryModel::CallDirectionRole), QVariant(true));
        QCOMPARE(ada.data(GroupCallHistoryModel::GroupCallRole), QVariant(true));
        const QModelIndex bob = model.index(1);
        // Without an end: an int 0.
        QCOMPARE(bob.data(GroupCallHistoryModel::DurationRole), QVariant(0));
        // An end of 0 means that none was recorded. Taking the start from it in unsigned numbers
        // would wrap to a huge duration, which is why that case has its own answer above.
        QCOMPARE(bob.data(GroupCallHistoryModel::EndRole), QVariant(qulonglong(0)));
        // The start of 86,400,500 lies half a second into day 1, which began at 86,400,000.
        QCOMPARE(bob.data(GroupCallHistoryModel::DateRole), QVariant(qulonglong(86'400'000)));
        QCOMPARE(bob.data(GroupCallHistoryModel::NormalCallRole), QVariant(false));
        QCOMPARE(bob.data(GroupCallHistoryModel::CallDirectionRole), QVariant(false));
        QCOMPARE(bob.data(Qt::DisplayRole), QVariant());
        QCOMPARE(bob.data(GroupCallHistoryModel::GroupCallDataRole + 1), QVariant());
    }

    void aSingleRecordIsAGroupCallRowToo() {
        GroupCallHistoryModel model(namedRecords(1));
        // The role does not depend on the number of records: a row of this model belongs to a
        // group call even when it is the only one.
        QCOMPARE(model.index(0).data(GroupCallHistoryModel::GroupCallRole), QVariant(true));
    }

    void rowsOutsideTheRecordsWarnAndGiveNothing() {
        IndexMaker model(namedRecords(3));
        // The message has to be announced before the call that writes it, and the test fails if it
        // does not come.
        QTest::ignoreMessage(QtWarningMsg, "GroupCallHistoryModel index out of range: 3 / 3 for 256");
        QCOMPARE(model.data(model.rowIndex(3), GroupCallHistoryModel::NameRole), QVariant());
        // An invalid index has row -1, so the check needs a lower limit as well as an upper one.
        QTest::ignoreMessage(QtWarningMsg, "GroupCallHistoryModel index out of range: -1 / 3 for 257");
        QCOMPARE(model.data(QModelIndex(), GroupCallHistoryModel::StartRole), QVariant());
        QCOMPARE(model.index(2).data(GroupCallHistoryModel::NameRole),
                 QVariant(QStringLiteral("First3 Last3")));
    }

    void groupCallDataOfAGroupCallIsAnError() {
        GroupCallHistoryModel model(namedRecords(2));
        QTest::ignoreMessage(QtCriticalMsg,
                             "GroupCallHistoryModel recursive group call data, should not happen");
        // A row of a group call has no group call inside it. The role is answered with an error
        // line and an empty value, which ends any nesting here.
        QCOMPARE(model.index(0).data(GroupCallHistoryModel::GroupCallDataRole), QVariant());
    }

    void allContactIdsFollowTheRecords() {
        QVERIFY(GroupCallHistoryModel({}).allContactIds().isEmpty());
        contactstest::SdkDirectory directory;
        const auto ada = directory.stored("ada@example.org", "Ada", "Lovelace");
        const auto bob = directory.stored("bob@example.org", "Bob", "Builder");
        // Bob takes part twice and is listed twice: the ids keep the order and the number of the
        // records, so position 1 is Ada in the list and in the rows alike.
        GroupCallHistoryModel model(records({{bob, 1}, {ada, 2}, {bob, 3}}));
        QCOMPARE(model.allContactIds(),
                 QStringList({"bob@example.org", "ada@example.org", "bob@example.org"}));
        QCOMPARE(model.index(1).data(GroupCallHistoryModel::ContactIdRole),
                 QVariant(QStringLiteral("ada@example.org")));
    }
};

TAVIMO_TEST_CLASS(GroupCallHistoryModelTest);

#include "GroupCallHistoryModelTest.moc"
