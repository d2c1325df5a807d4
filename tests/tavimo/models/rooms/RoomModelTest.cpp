// The side menu's room list: each written list becomes row insertions, removals, moves and
// name changes against the rows shown, and a room deleted while listed is never read again.

#include "tavimo/models/rooms/RoomModel.h"

#include "SdkRooms.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/navigation/StackModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>
#include <string>

// Checks RoomModel's notifications by exact text, so an extra, missing or misordered signal fails
// a test. The fixture's write() turns ids into Room views, hands them to setRooms and returns what
// was recorded meanwhile; names() then reads the rows back through data(). The tests build a
// fixture of their own, so no rows or notices pass between them. The metatype declaration lets the
// table test carry id lists as columns.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Room views over stored rooms, and the model over them under the model tester, with its
// row notifications recorded as text.
struct Rooms {
    // Member order matters: the cache and the views keep pointers into the members above them, and
    // destruction runs backwards. The model goes before the views, the views before the cache and
    // the messenger.
    roomstest::SdkRooms sdk;
    ContactCache cache{&sdk.messenger};
    std::map<std::string, std::unique_ptr<Room>> views;
    RoomModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QStringList notices;
    // Receiver for the lambdas below. As the last member it is destroyed first, which ends the
    // connections before notices goes.
    QObject context;

    Rooms() {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex&, int first, int last) { notices << QStringLiteral("insert %1-%2").arg(first).arg(last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex&, int first, int last) { notices << QStringLiteral("remove %1-%2").arg(first).arg(last); });
        // The end of the moved range is left out of the text, so a block move would read like the
        // move of its first row.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             notices << QStringLiteral("move %1 to %2").arg(from).arg(to);
                         });
        // An empty role list, which in Qt means that all roles changed, is recorded as -1.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& at, const QModelIndex&, const QList<int>& roles) {
                             notices << QStringLiteral("change %1 roles %2").arg(at.row()).arg(roles.value(0, -1));
                         });
        QObject::connect(&model, &RoomModel::roomsChanged, &context, [this] { notices << QStringLiteral("rooms"); });
    }

    // Makes a view on the first request for an id and returns the same pointer afterwards, so a
    // later subject argument has no effect. Without a subject the id serves as one, which lets
    // names() be compared with ids. The map keeps ownership.
    Room* view(const std::string& id, const std::string& subject = {}) {
        auto& room = views[id];
        if (!room) {
            room = std::make_unique<Room>(sdk.room({.id = id, .subject = subject.empty() ? id : subject}),
                                          &sdk.messenger, &cache);
        }
        return room.get();
    }
    // Writes the rooms of the ids, in that order; the row notifications it caused.
    QStringList write(const std::vector<std::string>& ids) {
        QList<Room*> list;
        for (const std::string& id : ids) {
            list << view(id);
        }
        // Drops what came since the last write, so the result holds only what setRooms itself
        // causes.
        notices.clear();
        model.setRooms(list);
        return std::exchange(notices, {});
    }
    QStringList names() const {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row) {
            result << model.data(model.index(row), RoomModel::DisplayRole).toString();
        }
        return result;
    }
};

} // namespace

class RoomModelTest : public QObject {
    Q_OBJECT
private slots:
    void theSameListAgainChangesNoRow() {
        Rooms r;
        QCOMPARE(r.write({"a", "b"}), (QStringList{"insert 0-1", "rooms"}));
        // roomsChanged comes with a write even when no row differs.
        QCOMPARE(r.write({"a", "b"}), QStringList{"rooms"});
        QCOMPARE(r.model.data(r.model.index(1), RoomModel::DataRole).value<Room*>(), r.view("b"));
        QCOMPARE(r.model.roleNames().value(RoomModel::DataRole), QByteArray("data"));
        QCOMPARE(r.model.rooms(), (QList<Room*>{r.view("a"), r.view("b")}));
    }

    void aNewSubjectChangesItsRowsNameOnly() {
        Rooms r;
        r.write({"a", "b"});
        r.sdk.db->setRoomSubject("Renamed", "b");
        // The database write alone does not reach the view; it needs the reloaded SDK room. The
        // row's change is still expected from the next write, because the model compares the name
        // its row shows with the view's.
        r.view("b")->updateRoomPtr(r.sdk.load("b"));
        QCOMPARE(r.write({"a", "b"}), (QStringList{"change 1 roles 0", "rooms"}));
        QCOMPARE(r.names(), (QStringList{"a", "Renamed"}));
    }

    void changesOfOrderAndMembershipAreRowOperations_data() {
        QTest::addColumn<std::vector<std::string>>("before");
        QTest::addColumn<std::vector<std::string>>("after");
        QTest::addColumn<QStringList>("notices");
        using L = std::vector<std::string>;
        QTest::newRow("the newest room moves to the top")
            << L{"a", "b", "c", "d", "e", "f"} << L{"f", "a", "b", "c", "d", "e"}
            << QStringList{"move 5 to 0", "rooms"};
        QTest::newRow("a new room at the front") << L{"a", "b"} << L{"n", "a", "b"} << QStringList{"insert 0-0", "rooms"};
        QTest::newRow("a vanished room in the middle")
            << L{"a", "b", "c"} << L{"a", "c"} << QStringList{"remove 1-1", "rooms"};
        QTest::newRow("the last room gone") << L{"a", "b", "c"} << L{"a", "b"} << QStringList{"remove 2-2", "rooms"};
        QTest::newRow("an empty list") << L{"a", "b"} << L{} << QStringList{"remove 0-1", "rooms"};
        QTest::newRow("new rooms at the end") << L{"a"} << L{"a", "b", "c"} << QStringList{"insert 1-2", "rooms"};
        // Both entries are the same Room pointer. The second one gets a row of its own instead of
        // being matched with the row already used.
        QTest::newRow("a room listed twice") << L{"a", "b"} << L{"a", "a", "b"} << QStringList{"insert 1-1", "rooms"};
        // The row numbers are those at the time of each step: moving d from 3 to 0 gives d, a, b,
        // c, so the vanished b is removed at 2, not at its old row 1.
        QTest::newRow("a room gone and another moved")
            << L{"a", "b", "c", "d"} << L{"d", "a", "c"} << QStringList{"move 3 to 0", "remove 2-2", "rooms"};
    }
    void changesOfOrderAndMembershipAreRowOperations() {
        QFETCH(std::vector<std::string>, before);
        QFETCH(std::vector<std::string>, after);
        QFETCH(QStringList, notices);
        Rooms r;
        r.write(before);
        QCOMPARE(r.write(after), notices);
        QStringList expected;
        for (const std::string& id : after) {
            expected << QString::fromStdString(id);
        }
        // The notices tell only row numbers; this shows that the right rooms ended up on them.
        QCOMPARE(r.names(), expected);
    }

    void aRoomWithoutSubjectShowsItsPlaceholder() {
        Rooms r;
        // Put into the map directly, because view() would use the id as subject. The write below
        // finds this entry.
        r.views["x"] = std::make_unique<Room>(r.sdk.room({.id = "x"}), &r.sdk.messenger, &r.cache);
        r.write({"x"});
        QCOMPARE(r.names(), QStringList{"[No contacts in room]"});
        QTest::ignoreMessage(QtWarningMsg, "Unknown role: 999 in RoomModel");
        QVERIFY(!r.model.data(r.model.index(0), 999).isValid());
        QVERIFY(!r.model.data(r.model.index(1), RoomModel::DisplayRole).isValid());
    }

    void aRoomDeletedWhileListedAndOpenIsNeverReadAgain() {
        Rooms r;
        r.write({"a", "b", "c"});
        Router router;
        router.OpenRoom(r.view("b"));
        StackModel& stack = *router.roomStack();
        // Its owner dropped the view before telling the list: the row keeps its own id and name.
        r.views.erase("b");
        QCOMPARE(r.model.data(r.model.index(1), RoomModel::DataRole).value<Room*>(), nullptr);
        QCOMPARE(r.names(), (QStringList{"a", "b", "c"}));
        const auto* page = qobject_cast<const RoomPage*>(stack.peek());
        QCOMPARE(page->activeRoom(), nullptr);
        QCOMPARE(stack.data(stack.index(stack.rowCount() - 1), Qt::DisplayRole).toString(), QString());
        // The row of the deleted room still takes part: moving c to the front gives c, a, b, and
        // b's row is then removed at 2.
        QCOMPARE(r.write({"c", "a"}), (QStringList{"move 2 to 0", "remove 2-2", "rooms"}));
        QCOMPARE(r.names(), (QStringList{"c", "a"}));

        // The sound order: the list lets go of the view first, then it is deleted.
        Room* a = r.views["a"].release();
        r.write({"c"});
        a->deleteLater();
        // Attached in time although deleteLater was already called: the deletion waits for the
        // event loop, which wait() runs.
        QSignalSpy destroyed(a, &QObject::destroyed);
        QVERIFY(destroyed.wait());
        QCOMPARE(r.write({"c"}), QStringList{"rooms"});
    }
};

TAVIMO_TEST_CLASS(RoomModelTest);
#include "RoomModelTest.moc"
