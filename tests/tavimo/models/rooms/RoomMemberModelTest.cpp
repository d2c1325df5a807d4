// A room's members over the SDK's participants and teams read from a test database: rows
// change in place, and a change names only the roles whose values changed.

#include "tavimo/models/rooms/RoomMemberModel.h"

#include "SdkRooms.h"
#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "support/TestRegistry.h"
#include "tavimo/navigation/ContactPage.h"
#include "tavimo/models/contacts/Contact.h"

#include <QAbstractItemModelTester>
#include <QJSEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

namespace {

using Role = RoomMemberModel::RoleNames;

// The model under the model tester, with its notifications recorded.
struct Members {
    // Declared first and so destroyed last, after the model that shows participants read from its
    // database.
    roomstest::SdkRooms sdk;
    RoomMemberModel model;
    // The tester and the spies take the model's address, so they must stay below it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
    QSignalSpy inserted{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy removed{&model, &QAbstractItemModel::rowsRemoved};
    QSignalSpy counted{&model, &RoomMemberModel::CountChanged};

    // Stores the person and reads it back. set() repeats this for people already stored, and the
    // tests that change a column by SQL rely on the change surviving the second store.
    std::shared_ptr<vantorel::Participant> person(const std::string& id) {
        sdk.person(id);
        return sdk.storedPerson(id);
    }
    vantorel::BaseParticipantList people(const std::vector<std::string>& ids) {
        std::vector<std::shared_ptr<vantorel::Participant>> list;
        for (const std::string& id : ids) {
            list.push_back(person(id));
        }
        return list;
    }
    // Hands over the complete membership each time: anyone named in neither list counts as having
    // left.
    void set(const std::vector<std::string>& admins, const std::vector<std::string>& others) {
        model.setMembers(people(admins), people(others));
    }
    QVariant at(int row, int role) const { return model.data(model.index(row), role); }
    QStringList ids() const {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row) {
            result << at(row, Role::IdRole).toString();
        }
        return result;
    }
    // The roles of each dataChanged since the last call, by row.
    QList<std::pair<int, QList<int>>> takeChanges() {
        // The arguments of dataChanged are the first index, the last index and the roles. Only the
        // first index's row is noted, so a change spanning several rows would appear under its top
        // row.
        QList<std::pair<int, QList<int>>> result;
        for (const QList<QVariant>& change : changed) {
            result.append({change[0].toModelIndex().row(), change[2].value<QList<int>>()});
        }
        // Emptied so that the next call reports only what happened after this one.
        changed.clear();
        return result;
    }
    void clearSpies() {
        changed.clear();
        inserted.clear();
        removed.clear();
        counted.clear();
    }
};

} // namespace

class RoomMemberModelTest : public QObject {
    Q_OBJECT
private slots:
    void rowsListAdminsFirstWithoutTeams() {
        Members m;
        // The team holds ann and is put among the admins. It gets no row and does not make her an
        // admin: she appears once, from the list of the others.
        m.sdk.team("t1", {"ann"});
        vantorel::BaseParticipantList admins = m.people({"bob"});
        admins.add(std::make_shared<vantorel::Team>("t1", m.sdk.db, m.sdk.engine));
        m.model.setMembers(admins, m.people({"ann"}));
        QCOMPARE(m.ids(), (QStringList{"bob", "ann"}));
        QCOMPARE(m.model.property("count").toInt(), 2);
        // Two rows arrived, but the count is announced once for the whole call.
        QCOMPARE(m.counted.count(), 1);
        QCOMPARE(m.at(0, Role::FullNameRole), QVariant(QStringLiteral("bob Smith")));
        QCOMPARE(m.at(0, Role::ScreenNameRole), QVariant(QStringLiteral("bob Smith")));
        QCOMPARE(m.at(0, Role::TypeRole), QVariant(1));
        // The role gives a text, not a boolean: "admin" or "muggle".
        QCOMPARE(m.at(0, Role::IsAdminRole), QVariant(QStringLiteral("admin")));
        QCOMPARE(m.at(1, Role::IsAdminRole), QVariant(QStringLiteral("muggle")));
        QCOMPARE(m.model.roleNames().value(Role::IsAdminRole), QByteArray("isAdmin"));
        // Number 0 is Qt::DisplayRole, so a view that asks for no special role shows the full
        // name.
        QCOMPARE(m.model.roleNames().value(0), QByteArray("fullname"));
        // Row 2 lies just past the two members. A row out of range and an unknown role both give
        // an invalid value.
        QVERIFY(!m.at(2, Role::IdRole).isValid());
        QVERIFY(!m.at(0, Qt::UserRole + 50).isValid());
    }

    void aMemberWhoBecomesAdminKeepsItsRow() {
        Members m;
        m.set({"ann"}, {"bob"});
        // Drops the notifications of the first fill, so that what follows is due to the second
        // call alone.
        m.clearSpies();
        m.set({"ann", "bob"}, {});
        QCOMPARE(m.ids(), (QStringList{"ann", "bob"}));
        // Bob moves from one list to the other but stays in row 1, with a single change that names
        // the admin role.
        QCOMPARE(m.takeChanges(), (QList<std::pair<int, QList<int>>>{{1, {Role::IsAdminRole}}}));
        // Counts cannot be negative, so a sum of 0 means that none of the three signals came.
        QCOMPARE(m.inserted.count() + m.removed.count() + m.counted.count(), 0);
    }

    void leaversAreRemovedAndNewcomersAppendedEvenAsAdmins() {
        Members m;
        m.set({"ann"}, {"bob", "carl", "dora"});
        m.clearSpies();
        // The rows were ann, bob, carl, dora. Carl goes from row 2 and then bob from row 1, so the
        // first removal does not shift the second. Ann and dora are left in rows 0 and 1, and eve
        // is appended as row 2 although she is an admin.
        m.set({"eve"}, {"ann", "dora"});
        QCOMPARE(m.ids(), (QStringList{"ann", "dora", "eve"}));
        // One removal per leaver, the later row first.
        QCOMPARE(m.removed.count(), 2);
        QCOMPARE(m.removed[0][1].toInt(), 2);
        QCOMPARE(m.removed[1][1].toInt(), 1);
        QCOMPARE(m.inserted.count(), 1);
        QCOMPARE(m.inserted[0][1].toInt(), 2);
        // The count goes from 4 to 3 and is announced once, not once per removal and insertion.
        QCOMPARE(m.counted.count(), 1);
        QCOMPARE(m.takeChanges(), (QList<std::pair<int, QList<int>>>{{0, {Role::IsAdminRole}}}));
    }

    void aChangedMemberNamesOnlyTheRolesThatChanged() {
        Members m;
        m.set({}, {"ann", "bob"});
        m.clearSpies();
        // The SQL changes only the database. The model learns of it when set() reads the people
        // again and hands them over.
        m.sdk.sql("UPDATE users SET company = 'Acme' WHERE id = 'ann';");
        m.sdk.sql("UPDATE users SET firstname = 'Robert' WHERE id = 'bob';");
        m.set({}, {"ann", "bob"});
        // The company touches one role, while the first name feeds both the full name and the
        // screen name.
        QCOMPARE(m.takeChanges(),
                 (QList<std::pair<int, QList<int>>>{{0, {Role::CompanyRole}},
                                                   {1, {Role::FullNameRole, Role::ScreenNameRole}}}));
        QCOMPARE(m.at(0, Role::CompanyRole), QVariant(QStringLiteral("Acme")));
        // The same people with the same values again: no row may report a change.
        m.set({}, {"ann", "bob"});
        QCOMPARE(m.takeChanges(), (QList<std::pair<int, QList<int>>>{}));
    }

    void theDataRoleHandsOutOneContactOwnedByTheModel() {
        Members m;
        m.set({"ann"}, {});
        auto* first = m.at(0, Role::DataRole).value<Contact*>();
        QVERIFY(first != nullptr);
        // A second read must return the same object, not a new contact for each call.
        QCOMPARE(m.at(0, Role::DataRole).value<Contact*>(), first);
        QCOMPARE(first->id(), QStringLiteral("ann"));
        QCOMPARE(first->parent(), static_cast<QObject*>(&m.model));
        // With C++ ownership the QML garbage collector leaves the contact alone; its lifetime
        // stays with its parent, the model.
        QCOMPARE(QJSEngine::objectOwnership(first), QJSEngine::CppOwnership);
        // The contact follows the member's changes.
        m.sdk.sql("UPDATE users SET department = 'Sales' WHERE id = 'ann';");
        m.set({"ann"}, {});
        // Read through the old pointer, so the existing contact must have been updated in place
        // and not replaced.
        QCOMPARE(first->department(), QStringLiteral("Sales"));
        // A member who leaves keeps the contact a page may still show.
        const QPointer<Contact> kept = first;
        m.set({}, {});
        // An object given to deleteLater goes only when its event is delivered. Delivering such
        // events here brings out a pending deletion, which would clear the QPointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(kept);
    }

    // A contact page opened from the member list holds the member's contact while QML
    // collects its garbage: the page still reads the person.
    void aContactPageKeepsItsMemberThroughAGarbageCollection() {
        Members m;
        m.set({"ann"}, {});
        QJSEngine engine;
        // Declared outside the block so that the page outlives the script value, the only
        // reference the script engine is given to the contact.
        std::unique_ptr<ContactPage> page;
        {
            const QJSValue member = engine.toScriptValue(m.at(0, Role::DataRole));
            page = std::make_unique<ContactPage>(qobject_cast<Contact*>(member.toQObject()));
        }
        // Collecting can leave a deletion waiting as a posted event, so the next line delivers
        // those before the page is asked for its contact.
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page->contact() != nullptr);
        QCOMPARE(page->contactId(), QStringLiteral("ann"));
        QCOMPARE(page->friendlyName(), QStringLiteral("ann Smith"));
        // Once its owner deleted the contact, the page shows nobody.
        delete page->contact();
        QCOMPARE(page->contact(), nullptr);
        QCOMPARE(page->friendlyName(), QString());
        QCOMPARE(page->contactId(), QString());
    }

    void anAdminChangeReachesItsMemberOnly() {
        Members m;
        m.set({}, {"ann", "bob"});
        m.clearSpies();
        m.model.updateAdminStatus(m.person("bob"), true);
        QCOMPARE(m.takeChanges(), (QList<std::pair<int, QList<int>>>{{1, {Role::IsAdminRole}}}));
        // Must come before the call that logs, and the text must match to the letter, odd spelling
        // included. QtTest also fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "Trying to update roommmebermodel with unknown participant, com-sdk/UI room out of sync!");
        m.model.updateAdminStatus(m.person("zed"), true);
        // Zed is stored as a person but is not a member, so no row changes.
        QCOMPARE(m.takeChanges(), (QList<std::pair<int, QList<int>>>{}));
    }
};

TAVIMO_TEST_CLASS(RoomMemberModelTest);
#include "RoomMemberModelTest.moc"
