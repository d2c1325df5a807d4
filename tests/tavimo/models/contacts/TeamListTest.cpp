// Contact lists over the contact cache and team lists with their teams' members, over the
// SDK's participants and teams read from a test database.

#include "tavimo/models/contacts/TeamList.h"

#include "ListProbeModel.h"
#include "ListSignals.h"
#include "QtLogLines.h"
#include "SdkDirectory.h"
#include "TestMessenger.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/contacts/Team.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using contactstest::orderedIds;

// Every test builds its own SdkDirectory and ContactCache before any list or team. Locals are
// destroyed in reverse order, so the cache and the messenger outlive the objects that were given
// pointers to them.
class TeamListTest : public QObject {
    Q_OBJECT
private slots:
    void aParticipantIsOneContactInEveryList() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        ContactList room(&cache);
        ContactList favourites(&cache);
        contactstest::ListSignals roomSignals(&room);
        contactstest::ListSignals favouriteSignals(&favourites);
        room.setParticipants(sdk.people({"ann", "bob"}));
        favourites.setParticipants(sdk.people({"ann"}));
        // Comparing the pointers, not the ids, proves that both lists hold one and the same
        // Contact object.
        QCOMPARE(room.getContacts().at(0), favourites.getContacts().at(0));
        QCOMPARE(room.property("contacts").value<QList<Contact*>>(), room.getContacts());
        // Drops the signals of the first filling, so that the later checks see only what the
        // renaming causes.
        roomSignals.take();
        favouriteSignals.take();

        // Ann renamed reaches the favourites through the room.
        const auto renamed = sdk.stored("ann", "Anna", "Smith");
        // Bob is stored again under the names people() gave him, so Ann at row 0 is the one
        // difference and the one itemChanged.
        QVERIFY(room.setParticipants({renamed, sdk.stored("bob", "bob", "Smith")}));
        QCOMPARE(favourites.getContacts().at(0)->firstName(), QStringLiteral("Anna"));
        QCOMPARE(roomSignals.take(), (QStringList{"itemChanged 0", "listUpdated"}));
        // The room has already brought the shared contact up to date, so the same record is no
        // change here: the call returns false. The empty signal list also shows that the
        // favourites sent nothing while the room was updated.
        QVERIFY(!favourites.setParticipants({renamed}));
        QCOMPARE(favouriteSignals.take(), QStringList());
    }

    void aTeamShowsItsRecordAndMembers() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        Team alpha(sdk.team("t1", "Alpha", {"ann", "bob"}), &cache);
        QCOMPARE(alpha.type(), int(enums::TEAM_TYPE));
        QCOMPARE(alpha.id(), QStringLiteral("t1"));
        QCOMPARE(alpha.screenName(), QStringLiteral("Alpha"));
        QCOMPARE(alpha.initials(), QStringLiteral("A"));
        QCOMPARE(alpha.property("teamMemberCount").toInt(), 2);
        QCOMPARE(orderedIds(*alpha.teamMembers()), (QStringList{"ann", "bob"}));
        // Its members are the cache's contacts.
        QCOMPARE(alpha.teamMembers()->items().at(0), cache.getContact("ann", nullptr));

        Team empty(sdk.team("t2", "Empty", {}), &cache);
        QCOMPARE(empty.teamMemberCount(), 0);
    }

    void aRenamedTeamShowsItsNewNameButKeepsItsBaseValues() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        Team alpha(sdk.team("t1", "Alpha", {"ann"}), &cache);
        QSignalSpy renamed(&alpha, &Team::nameChanged);
        QSignalSpy members(&alpha, &Team::teamMembersChanged);

        // The record has the same id and members and differs in its name alone, so update returns
        // true and only nameChanged may fire.
        QVERIFY(alpha.update(sdk.team("t1", "Beta", {"ann"})));

        QCOMPARE(renamed.count(), 1);
        QCOMPARE(members.count(), 0);
        QCOMPARE(alpha.property("screenName").toString(), QStringLiteral("Beta"));
        // The qualified call goes past Team's own screenName() to the base value, which stays as
        // the constructor set it. The initials also stay at "A", although the team is now called
        // "Beta".
        QCOMPARE(alpha.BaseContact::screenName(), QStringLiteral("Alpha"));
        QCOMPARE(alpha.initials(), QStringLiteral("A"));

        // The spies count from their creation, so the name's count staying at 1 means that this
        // second update sent no further nameChanged.
        QVERIFY(alpha.update(sdk.team("t1", "Beta", {"ann", "cy"})));
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(members.count(), 1);
        // The same two members in another order are no change: membership is compared without
        // regard to the order of the record.
        QVERIFY(!alpha.update(sdk.team("t1", "Beta", {"cy", "ann"})));
    }

    void membersThatCannotBeReadWhileTheDatabaseIsClosedAreReadLater() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        const auto record = sdk.team("t1", "Alpha", {"ann"});
        vantorel::test::DeviceFolders folders;
        // An engine made but not started: its database is not open, so the members cannot be read.
        vantorel::test::TestMessenger closed(folders.setup());
        const auto unreadable = std::make_shared<vantorel::Team>("t1", sdk.db, closed.getMessengerImpl());
        // Must be installed before the team is built, or a line logged during its construction
        // would be missed.
        contactstest::QtLogLines log;

        Team alpha(unreadable, &cache);

        QCOMPARE(alpha.teamMemberCount(), 0);
        QCOMPARE(log.count("Calling interface while DB is not open."), 1);
        // The next record whose members can be read fills the list.
        QVERIFY(alpha.update(record));
        QCOMPARE(orderedIds(*alpha.teamMembers()), QStringList{"ann"});
    }

    void teamsComeAndGoAsNewObjects() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        TeamList teams(&cache);
        contactstest::ListProbeModel model(&teams);
        // Checks the model at each row announcement, so it has to exist before the list is first
        // filled.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        contactstest::ListSignals seen(&teams);
        // Handed over as t2, t1 but kept as t1, t2: the list orders by id, not by arrival.
        QVERIFY(teams.setTeams({sdk.team("t2", "Beta", {}), sdk.team("t1", "Alpha", {"ann"})}));
        QCOMPARE(orderedIds(teams), (QStringList{"t1", "t2"}));
        // A QPointer turns null when its object is deleted, which lets the test tell a removed
        // team from a destroyed one.
        QPointer<Team> alpha = teams.getTeam("t1");
        // The look-up is case-sensitive.
        QCOMPARE(teams.getTeam("T1"), nullptr);
        seen.take();

        QVERIFY(teams.setTeams({sdk.team("t2", "Beta", {"bob"})}));
        // Beta gained a member and is announced at row 1, where it stands while Alpha is still at
        // row 0. Changes are therefore sent before removals, and their rows count in the old
        // content.
        QCOMPARE(seen.take(),
                 (QStringList{"itemChanged 1", "preItemRemoved 0", "postItemRemoved", "listUpdated"}));
        // Leaving the list does not delete the team at once. It still exists here as a child of
        // the list, so a pointer held elsewhere remains usable at this point.
        QVERIFY(!alpha.isNull());
        QCOMPARE(alpha->parent(), &teams);

        // Alpha is given twice but enters once. It is a new object even though the earlier one
        // with this id was seen alive, so a removed team is not taken up again.
        QVERIFY(teams.setTeams({sdk.team("t2", "Beta", {"bob"}), sdk.team("t1", "Alpha", {"ann"}),
                                sdk.team("t1", "Alpha", {"ann"})}));
        QVERIFY(teams.getTeam("t1") != alpha.data());
        QCOMPARE(orderedIds(teams), (QStringList{"t1", "t2"}));
    }
};

TAVIMO_TEST_CLASS(TeamListTest);

#include "TeamListTest.moc"
