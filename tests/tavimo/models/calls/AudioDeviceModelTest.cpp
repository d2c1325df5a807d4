// The audio device list and its model: each change of the list is announced as the row change
// it is, under the model tester, and moves land where the list puts the name.

#include "tavimo/models/calls/AudioDeviceModel.h"

#include "support/TestRegistry.h"
#include "tavimo/models/calls/AudioDeviceList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Appends one name at a time, so a model that already has the list announces a row insert of its
// own for each name: three names give three signals, not one range.
void fill(AudioDeviceList& list, const QStringList& names) {
    for (const QString& name : names) {
        list.appendItem(name);
    }
}

} // namespace

// The tests change the list and check how the model passes the change on. The model tester, in
// QtTest mode, checks Qt's rules for item models as the signals arrive and fails the running test
// itself, so a wrong announcement can show up even where no QCOMPARE looks for it.
class AudioDeviceModelTest : public QObject {
    Q_OBJECT
private slots:
    void aModelWithoutListIsEmpty() {
        AudioDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        // With no rows, index(0) is itself an invalid index, so data() has to cope with one.
        QVERIFY(!model.data(model.index(0)).isValid());
        QVERIFY(!model.getText(0).isValid());
        // 257 is Qt::UserRole + 1. QML finds a role by the name given here, so number and name
        // have to stay together.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "name"}}));
    }

    void namesAreReadByRowWhateverTheRole() {
        AudioDeviceList list;
        QVERIFY(list.first().isNull());
        QCOMPARE(list.count(), 0);
        fill(list, {"Headset"});
        AudioDeviceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The list was filled before this call, so the row has to come from setList() itself; no
        // insert announces it.
        model.setList(&list);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("Headset"));
        QCOMPARE(model.data(model.index(0), 257).toString(), QStringLiteral("Headset"));
        QCOMPARE(model.getText(0).toString(), QStringLiteral("Headset"));
        // With one row, -1 and 1 are the nearest rows outside the list on either side.
        QVERIFY(!model.getText(-1).isValid());
        QVERIFY(!model.getText(1).isValid());
        QCOMPARE(list.first(), QStringLiteral("Headset"));
    }

    void movesAreAnnouncedWithQtsDestinationRow_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("destination"); // -1: no move announced
        QTest::newRow("last to first") << 2 << 0 << QStringList{"c", "a", "b"} << 0;
        // Qt counts the destination in the rows as they stand before the move. To land behind "c"
        // at index 2 the row goes in front of row 3, so a move down announces to + 1, while a move
        // up announces to itself.
        QTest::newRow("first to last") << 0 << 2 << QStringList{"b", "c", "a"} << 3;
        QTest::newRow("in place") << 1 << 1 << QStringList{"a", "b", "c"} << -1;
        // Index 3 is one past the last name, so the list refuses the move and keeps its order.
        QTest::newRow("outside") << 0 << 3 << QStringList{"a", "b", "c"} << -1;
    }
    void movesAreAnnouncedWithQtsDestinationRow() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, names);
        QFETCH(int, destination);
        AudioDeviceList list;
        fill(list, {"a", "b", "c"});
        AudioDeviceModel model;
        model.setList(&list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The signal carries source parent, first row, last row, destination parent and
        // destination row, hence the arguments 1 and 4 below.
        QSignalSpy moved(&model, &QAbstractItemModel::rowsAboutToBeMoved);
        QSignalSpy listed(&list, &AudioDeviceList::postItemsMoved);

        list.move(from, to);

        QCOMPARE(list.items(), names);
        // The list reports a move in place too (1 < 3), although no name changes its position. The
        // model may not pass that one on, because beginMoveRows() refuses to move a row onto
        // itself.
        QCOMPARE(listed.count(), to < list.count() ? 1 : 0);
        QCOMPARE(moved.count(), destination < 0 ? 0 : 1);
        if (destination >= 0) {
            QCOMPARE(moved.first().at(1).toInt(), from);
            QCOMPARE(moved.first().at(4).toInt(), destination);
        }
        for (int row = 0; row < names.size(); ++row) {
            QCOMPARE(model.index(row).data().toString(), names.at(row));
        }
    }

    void appendsRemovalsAndClearsBecomeRowChanges() {
        AudioDeviceList list;
        AudioDeviceModel model;
        model.setList(&list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy cleared(&list, &AudioDeviceList::preItemsCleared);

        list.clear();
        QCOMPARE(cleared.count(), 0);
        fill(list, {"Speakers", "Speakers", "HDMI"});
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(inserted.last().at(1).toInt(), 2);
        list.removeItemAt(3);
        QCOMPARE(removed.count(), 0);
        // Removal goes by index, so of the two equal names just one disappears.
        list.removeItemAt(0);
        QCOMPARE(removed.last().at(1).toInt(), 0);
        QCOMPARE(list.items(), (QStringList{"Speakers", "HDMI"}));
        list.clear();
        // The clear arrives as one removal of rows 0 to 1, on top of the removal of row 0 before
        // it. A model reset in its place would leave this count at 1.
        QCOMPARE(removed.count(), 2);
        QCOMPARE(removed.last().at(2).toInt(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    void anotherListTakesOverTheModel() {
        AudioDeviceList first;
        AudioDeviceList second;
        fill(second, {"Microphone"});
        AudioDeviceModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setList(&first);
        model.setList(&second);
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.rowCount(), 1);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // If the model were still connected to its former list, it would announce a row here that
        // the second list does not have.
        first.appendItem(QStringLiteral("Old"));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model.rowCount(), 1);
    }
};

TAVIMO_TEST_CLASS(AudioDeviceModelTest);

#include "AudioDeviceModelTest.moc"
