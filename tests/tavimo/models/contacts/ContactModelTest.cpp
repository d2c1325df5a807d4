// The contact model over the directory lists: its roles by entry type, the relay of list
// changes into row announcements and a list that goes before the model.

#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/ContactModel.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/contacts/DepartmentList.h"
#include "tavimo/models/contacts/TeamList.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// The tester checks the model's consistency at each change it announces and reports failures to Qt
// Test. It is declared after the model so that it goes first.
struct Watched {
    ContactModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class ContactModelTest : public QObject {
    Q_OBJECT
private slots:
    void withoutAListThereAreNoRows() {
        Watched w;
        QCOMPARE(w.model.rowCount(), 0);
        // With no rows, index(0) is invalid. data() must answer that with an invalid QVariant and
        // must not reach for a list that is not there.
        QVERIFY(!w.model.data(w.model.index(0), ContactModel::IdRole).isValid());
        // Custom roles may start at Qt::UserRole, which is 256, so twelve roles without a gap end
        // at 256 + 11 = 267. Adding or dropping a role changes the size, and the names are what
        // views bind to.
        QCOMPARE(w.model.roleNames().size(), 12);
        QCOMPARE(w.model.roleNames().value(256), "id");
        QCOMPARE(w.model.roleNames().value(267), "data");
    }

    void rolesFollowTheEntryType() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        ContactList people(&cache);
        TeamList teams(&cache);
        people.setParticipants({sdk.stored({.id = "ann", .firstName = "Ann", .lastName = "Lee", .title = "Boss",
                                            .company = "Acme", .department = "Sales"})});
        teams.setTeams({sdk.team("t1", "Alpha", {"ann", "bob"})});
        Watched w;
        w.model.setList(&people);
        // This index belongs to the people list. Setting another list resets the model and makes
        // it stale, which is why a fresh index is taken for the teams below.
        const QModelIndex ann = w.model.index(0);
        QCOMPARE(ann.data(ContactModel::IdRole), QVariant("ann"));
        QCOMPARE(ann.data(ContactModel::ScreenNameRole), QVariant("Ann Lee"));
        QCOMPARE(ann.data(ContactModel::TitleRole), QVariant("Boss"));
        QCOMPARE(ann.data(ContactModel::CompanyRole), QVariant("Acme"));
        QCOMPARE(ann.data(ContactModel::DepartmentRole), QVariant("Sales"));
        QCOMPARE(ann.data(ContactModel::TypeRole), QVariant(int(enums::CONTACT_TYPE)));
        // A role that does not fit the entry type gives an invalid QVariant, not 0 or an empty
        // text, so a view can tell "does not apply" from "none".
        QVERIFY(!ann.data(ContactModel::TeamMemberCountRole).isValid());
        QVERIFY(!ann.data(ContactModel::DepartmentCountRole).isValid());
        // The data role hands out the list's own object, not a copy, so it lives no longer than
        // the entry itself.
        QCOMPARE(ann.data(ContactModel::DataRole).value<BaseContact*>(), people.items().at(0));
        // Qt's standard display role is not served: a view must ask for the model's own roles.
        QVERIFY(!ann.data(Qt::DisplayRole).isValid());

        w.model.setList(&teams);
        const QModelIndex alpha = w.model.index(0);
        QCOMPARE(alpha.data(ContactModel::ScreenNameRole), QVariant("Alpha"));
        QCOMPARE(alpha.data(ContactModel::TeamMemberCountRole), QVariant(2));
        QCOMPARE(alpha.data(ContactModel::TypeRole), QVariant(int(enums::TEAM_TYPE)));
        QVERIFY(!alpha.data(ContactModel::TitleRole).isValid());
        QVERIFY(!alpha.data(ContactModel::DepartmentCountRole).isValid());
        QVERIFY(!alpha.data(ContactModel::LogoUrlRole).isValid());
    }

    void listChangesBecomeRowAnnouncements() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        ContactList people(&cache);
        // The starting rows are a=0, b=1, c=2, e=3, f=4, g=5. The next snapshot adds d, renames f
        // and leaves g with equal values.
        people.setParticipants(sdk.people({"a", "b", "c", "e", "f", "g"}));
        Watched w;
        w.model.setList(&people);
        QSignalSpy inserted(&w.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&w.model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&w.model, &QAbstractItemModel::modelReset);
        auto participants = sdk.people({"a", "b", "c", "d", "e"});
        participants.push_back(sdk.stored("f", "Fred", "Changed"));
        participants.push_back(sdk.stored("g", "g", "Smith"));
        QVERIFY(people.setParticipants(participants));
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row: d goes between c at 2 and e, so 3.
        QCOMPARE(inserted.at(0).at(1).toInt(), 3);
        QCOMPARE(changed.size(), 1);
        // Updates come first, while f is still at row 4.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 4);
        // An empty role list in dataChanged means that any role may have changed, so views read
        // the row again in full.
        QVERIFY(changed.at(0).at(2).value<QList<int>>().isEmpty());
        // A reset would also bring the rows up to date, but views would lose their selection and
        // scroll position.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(w.model.index(3).data(ContactModel::IdRole), QVariant("d"));
    }

    // Random snapshots of different sizes, every change checked by the model tester.
    void randomSnapshotsKeepTheRowsInStep() {
        // Declared before the watcher, so the model is gone before its list is.
        DepartmentList departments;
        Watched w;
        w.model.setList(&departments);
        // The fixed seed gives the same sequence in each run, so a failure at some step can be
        // reproduced.
        QRandomGenerator random(73);
        for (int step = 0; step < 200; ++step) {
            std::vector<std::string> names;
            // The start value is drawn once per snapshot: 0 to 11 names, so empty snapshots occur
            // too.
            for (int i = random.bounded(12); i > 0; --i) {
                // One letter from A to O. With up to 11 draws from 15 letters, names often repeat
                // within a snapshot, which exercises duplicates as well.
                names.push_back(std::string(1, char('A' + random.bounded(15))));
            }
            departments.setDepartments(names);
            // Row count and list size must agree after each snapshot, repeated names included; the
            // loop then compares row by row.
            QCOMPARE(w.model.rowCount(), departments.size());
            for (int row = 0; row < w.model.rowCount(); ++row) {
                QCOMPARE(w.model.index(row).data(ContactModel::ScreenNameRole).toString(),
                         departments.items().at(row)->screenName());
            }
        }
    }

    // The list belongs to someone else and may go first: the model then empties itself
    // instead of reading a deleted list.
    void aListThatGoesFirstEmptiesTheModel() {
        Watched w;
        QSignalSpy resets(&w.model, &QAbstractItemModel::modelReset);
        {
            // The inner scope destroys the list while the model still points to it.
            DepartmentList departments;
            departments.setDepartments({"Dev", "Ops"});
            w.model.setList(&departments);
            QCOMPARE(w.model.rowCount(), 2);
        }
        // One reset comes from setList() and one from the list's destruction. The second tells
        // views to drop their rows.
        QCOMPARE(resets.size(), 2);
        // The pointer is cleared along with the rows, so later calls take the same path as a model
        // that never had a list.
        QCOMPARE(w.model.list(), nullptr);
        QCOMPARE(w.model.rowCount(), 0);
        QVERIFY(!w.model.data(w.model.index(0), ContactModel::IdRole).isValid());
    }

    void anotherListCutsOnlyTheOldConnections() {
        DepartmentList first;
        DepartmentList second;
        first.setDepartments({"Dev"});
        Watched w;
        Watched other;
        w.model.setList(&first);
        // Two models share one list. When the first moves on, it may cut just its own connections;
        // cutting all of the list's would leave the other model without announcements.
        other.model.setList(&first);
        w.model.setList(&second);
        // The spy starts after the switch, so it records only what still arrives from the list
        // left behind.
        QSignalSpy inserted(&w.model, &QAbstractItemModel::rowsInserted);
        first.setDepartments({"Dev", "Ops"});
        QCOMPARE(inserted.size(), 0);
        // The list grew from one department to two, and the model still attached to it follows.
        QCOMPARE(other.model.rowCount(), 2);
    }
};

TAVIMO_TEST_CLASS(ContactModelTest);

#include "ContactModelTest.moc"
