// The replacement of a list's entries by a new snapshot: in-place updates, removals and
// insertions with their signals, the order of the entries and snapshots that repeat keys.

#include "ListProbeModel.h"
#include "ListSignals.h"
#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/DepartmentList.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using contactstest::orderedIds;

namespace {

// A contact list over the cache of a test database, watched by a model tester.
struct WatchedContacts {
    contactstest::SdkDirectory sdk;
    ContactCache cache{&sdk.messenger};
    // Each member uses one declared above it: the cache needs the messenger, the list needs the
    // cache, and the watchers need the list. Destruction runs the other way round, so keep this
    // order.
    ContactList list{&cache};
    contactstest::ListProbeModel model{&list};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    contactstest::ListSignals seen{&list};
};

// A department list with its tester.
struct WatchedDepartments {
    DepartmentList list;
    contactstest::ListProbeModel model{&list};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    contactstest::ListSignals seen{&list};
};

// The braces pick the vector's range constructor, since the iterators point at const char* and
// can't themselves become strings. Each literal is then copied into a std::string.
std::vector<std::string> names(std::initializer_list<const char*> texts) {
    return {texts.begin(), texts.end()};
}

} // namespace

class BaseListTest : public QObject {
    Q_OBJECT
private slots:
    void aSnapshotTurnsIntoUpdatesThenRemovalsThenInsertions() {
        WatchedContacts w;
        QVERIFY(w.list.setParticipants({w.sdk.stored("a", "A"), w.sdk.stored("c", "C")}));
        w.seen.take();

        // c comes back changed; a goes; b and d are new.
        QVERIFY(w.list.setParticipants(
            {w.sdk.stored("d", "D"), w.sdk.stored("c", "Cy"), w.sdk.stored("b", "B")}));

        // The rows can be traced from a, c. c is updated while it's still at row 1, then a leaves
        // row 0. b goes in at row 0, which gives b, c, and d follows at row 2. Updates come first,
        // so their rows refer to the old list.
        QCOMPARE(w.seen.take(),
                 (QStringList{"itemChanged 1", "preItemRemoved 0", "postItemRemoved", "preItemInserted 0",
                              "postItemInserted", "preItemInserted 2", "postItemInserted", "listUpdated"}));
        QCOMPARE(orderedIds(w.list), (QStringList{"b", "c", "d"}));
        QCOMPARE(static_cast<Contact*>(w.list.items().at(1))->firstName(), QStringLiteral("Cy"));
    }

    void anEqualSnapshotInAnyOrderSendsNothing() {
        WatchedContacts w;
        auto people = w.sdk.people({"ann", "bob", "cy", "dee"});
        QVERIFY(w.list.setParticipants(people));
        w.seen.take();
        // people holds the same participant objects as before, so only their order differs here.
        std::reverse(people.begin(), people.end());

        QVERIFY(!w.list.setParticipants(people));
        // New participant objects with the same values.
        QVERIFY(!w.list.setParticipants(w.sdk.people({"cy", "ann", "dee", "bob"})));

        QCOMPARE(w.seen.take(), QStringList());
        QCOMPARE(w.list.size(), 4);
    }

    void aSnapshotInAnyOrderGivesTheSameEntriesAndSignals() {
        WatchedDepartments sorted;
        WatchedDepartments shuffled;
        QVERIFY(sorted.list.setDepartments(names({"Dev", "Ops", "Sales", "ops"})));
        QVERIFY(shuffled.list.setDepartments(names({"ops", "Sales", "Dev", "Ops"})));
        QCOMPARE(shuffled.seen.take(), sorted.seen.take());
        QCOMPARE(orderedIds(shuffled.list), orderedIds(sorted.list));
        // Upper case before lower case: ids that differ in case are two entries.
        QCOMPARE(orderedIds(sorted.list), (QStringList{"Dev", "Ops", "Sales", "ops"}));
        // The lookup heeds case as the sorting does: "OPS" matches neither "Ops" nor "ops", and -1
        // means not found.
        QCOMPARE(sorted.list.indexOfId("OPS"), -1);
        QCOMPARE(sorted.list.indexOfId("ops"), 3);
    }

    void anEmptySnapshotRemovesEveryEntryOneByOne() {
        WatchedDepartments w;
        w.list.setDepartments(names({"Dev", "Ops"}));
        w.seen.take();

        QVERIFY(w.list.setDepartments({}));

        // Both removals name row 0, because Ops moves up once Dev is gone. listUpdated comes once,
        // after the last step.
        QCOMPARE(w.seen.take(), (QStringList{"preItemRemoved 0", "postItemRemoved", "preItemRemoved 0",
                                             "postItemRemoved", "listUpdated"}));
        QCOMPARE(w.list.size(), 0);
    }

    void aKeyGivenTwiceInOneSnapshotIsOneEntry() {
        WatchedDepartments w;
        QVERIFY(w.list.setDepartments(names({"Ops", "Dev", "Ops", "Dev", "Ops"})));
        QCOMPARE(orderedIds(w.list), (QStringList{"Dev", "Ops"}));
        // The stored snapshot holds each key once: the same names again change nothing, and
        // dropping one name removes exactly its entry.
        QVERIFY(!w.list.setDepartments(names({"Dev", "Ops", "Dev"})));
        QVERIFY(w.list.setDepartments(names({"Dev", "Dev"})));
        QCOMPARE(orderedIds(w.list), QStringList{"Dev"});

        WatchedContacts c;
        const auto ann = c.sdk.stored("ann", "Ann");
        // The same participant object is given twice here, with another one in between, so
        // comparing neighbours in the input wouldn't find the repetition.
        QVERIFY(c.list.setParticipants({ann, c.sdk.stored("bob", "Bob"), ann}));
        QCOMPARE(orderedIds(c.list), (QStringList{"ann", "bob"}));
        QVERIFY(c.list.setParticipants({ann}));
        QCOMPARE(orderedIds(c.list), QStringList{"ann"});
    }

    void manyRandomSnapshotsKeepTheListConsistent() {
        WatchedDepartments w;
        // The pool mixes cases, a prefix pair, an empty name and characters of two, three and four
        // UTF-8 bytes, whose order depends on the encoding that is compared.
        const std::vector<std::string> pool =
            names({"a", "B", "b", "c", "\xc3\xa9", "\xef\xbd\x81", "\xf0\x9f\x98\x80", "ab", ""});
        QRandomGenerator random(72);
        for (int round = 0; round < 300; ++round) {
            std::vector<std::string> snapshot;
            // 0 to 7 names are drawn and may repeat, so empty snapshots and duplicate keys both
            // occur.
            const int count = random.bounded(8);
            for (int i = 0; i < count; ++i) {
                snapshot.push_back(pool[random.bounded(int(pool.size()))]);
            }
            w.list.setDepartments(snapshot);
            std::sort(snapshot.begin(), snapshot.end());
            snapshot.erase(std::unique(snapshot.begin(), snapshot.end()), snapshot.end());
            QStringList expected;
            for (const std::string& name : snapshot) {
                expected.append(QString::fromStdString(name));
            }
            // The names are sorted again as QStrings because UTF-16 orders them differently from
            // UTF-8. The four-byte character starts with byte F0, after EF, but as UTF-16 it
            // starts with the surrogate D83D, which comes before FF41.
            std::sort(expected.begin(), expected.end());
            QCOMPARE(orderedIds(w.list), expected);
        }
    }

    void aContactRemovedAndAddedAgainIsTheCachesObject() {
        WatchedContacts w;
        const auto ann = w.sdk.stored("ann", "Ann");
        w.list.setParticipants({ann, w.sdk.stored("bob", "Bob")});
        // The entries are sorted by id, so ann is at row 0. A QPointer turns null when its object
        // is deleted, which shows below that leaving the list doesn't destroy the contact.
        QPointer<BaseContact> first = w.list.items().at(0);
        w.list.setParticipants({w.sdk.stored("bob", "Bob")});
        QVERIFY(!first.isNull());

        w.list.setParticipants({ann});

        // The pointers are compared, not the values: adding ann again must bring back the very
        // object the cache kept.
        QCOMPARE(w.list.items().at(0), first.data());
    }
};

TAVIMO_TEST_CLASS(BaseListTest);

#include "BaseListTest.moc"
