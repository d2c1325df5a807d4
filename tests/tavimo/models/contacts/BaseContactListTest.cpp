// The conference list: conference-endpoint participants and conference domains in one
// list, and a participant and a domain that share an id.

#include "tavimo/models/contacts/BaseContactList.h"

#include "ListProbeModel.h"
#include "ListSignals.h"
#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/contacts/DomainContact.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using contactstest::orderedIds;
using contactstest::SdkDirectory;

namespace {

// The model, the tester and the signal recorder all point at the list, so they're declared after
// it and destroyed before it. Each take() on the recorder gives the signals since the previous
// one, which is why tests call it once after their setup.
struct WatchedConferences {
    contactstest::SdkDirectory sdk;
    BaseContactList list;
    contactstest::ListProbeModel model{&list};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    contactstest::ListSignals seen{&list};

    // With the default name, two endpoints of the same id carry equal values, so giving such an
    // endpoint again is no change.
    std::shared_ptr<vantorel::Participant> endpoint(const std::string& id, const std::string& name = "Room") {
        return sdk.stored({.id = id, .lastName = name, .type = vantorel::ConferenceEndpoint});
    }
};

// The types come in list order. They are needed next to the ids because a participant and a domain
// may have the same id.
QList<int> typesOf(const BaseList& list) {
    QList<int> types;
    for (const BaseContact* item : list.items()) {
        types.append(item->type());
    }
    return types;
}

} // namespace

class BaseContactListTest : public QObject {
    Q_OBJECT
private slots:
    void aDomainShowsItsDomainAndItsInitial() {
        DomainContact domain(SdkDirectory::domain("d1", "conf.example.org"));
        QCOMPARE(domain.type(), int(enums::DOMAIN_CONFERENCE_TYPE));
        QCOMPARE(domain.id(), QStringLiteral("d1"));
        QCOMPARE(domain.screenName(), QStringLiteral("conf.example.org"));
        QCOMPARE(domain.property("domain").toString(), QStringLiteral("conf.example.org"));
        // As any entry's: the first character of its name, which rows show in place of a picture.
        QCOMPARE(domain.initials(), QStringLiteral("c"));
        QSignalSpy changed(&domain, &DomainContact::domainChanged);
        // update returns whether the domain differed. The count of 1 below covers both calls, so
        // the equal one sent no signal.
        QVERIFY(!domain.update(SdkDirectory::domain("d1", "conf.example.org")));
        QVERIFY(domain.update(SdkDirectory::domain("d1", "meet.example.org")));
        QCOMPARE(changed.count(), 1);
        // The screen name stays what it was when the entry was made, although the domain itself
        // has changed.
        QCOMPARE(domain.screenName(), QStringLiteral("conf.example.org"));

        DomainContact empty(SdkDirectory::domain("d2", ""));
        QCOMPARE(empty.getDomain(), QString());
        QCOMPARE(empty.screenName(), QString());
    }

    void endpointsAndDomainsAreOneListByIdInAnyOrder() {
        WatchedConferences a;
        WatchedConferences b;
        QVERIFY(
            a.list.setContacts({a.endpoint("e2"), a.endpoint("e0")}, {SdkDirectory::domain("d1", "x.org")}));
        QVERIFY(
            b.list.setContacts({b.endpoint("e0"), b.endpoint("e2")}, {SdkDirectory::domain("d1", "x.org")}));
        // The order of the input must show neither in the entries nor in the signals, so views see
        // the same steps for the same content.
        QCOMPARE(a.seen.take(), b.seen.take());
        QCOMPARE(orderedIds(a.list), (QStringList{"d1", "e0", "e2"}));
        QCOMPARE(typesOf(a.list),
                 (QList<int>{enums::DOMAIN_CONFERENCE_TYPE, enums::CONFERENCE_TYPE, enums::CONFERENCE_TYPE}));
        QCOMPARE(a.list.property("BaseContacts").value<QList<BaseContact*>>(), a.list.items());

        QVERIFY(
            !a.list.setContacts({a.endpoint("e2"), a.endpoint("e0")}, {SdkDirectory::domain("d1", "x.org")}));
        QCOMPARE(a.seen.take(), QStringList());

        // e0 goes, d3 comes.
        QVERIFY(a.list.setContacts(
            {a.endpoint("e2")}, {SdkDirectory::domain("d3", "y.org"), SdkDirectory::domain("d1", "x.org")}));
        // The list was d1, e0, e2. Removing e0 at row 1 leaves d1, e2, and d3 sorts between them,
        // so it's inserted at row 1 too. d1 and e2 are unchanged and send nothing.
        QCOMPARE(a.seen.take(), (QStringList{"preItemRemoved 1", "postItemRemoved", "preItemInserted 1",
                                             "postItemInserted", "listUpdated"}));
    }

    void anEndpointHereIsNotTheCachesContact() {
        WatchedConferences w;
        ContactCache cache(&w.sdk.messenger);
        ContactList room(&cache);
        const auto endpoint = w.endpoint("e1", "Board");
        room.setParticipants({endpoint});
        w.list.setContacts({endpoint}, {});
        // Both lists got the same participant, yet this list makes a Contact of its own and is its
        // parent, while the room takes its contact from the cache.
        QVERIFY(w.list.items().at(0) != room.items().at(0));
        QCOMPARE(w.list.items().at(0)->parent(), &w.list);

        // The new name reaches only this list's object; the room's contact still says "Board".
        w.list.setContacts({w.endpoint("e1", "Boardroom")}, {});
        QCOMPARE(static_cast<Contact*>(w.list.items().at(0))->lastName(), QStringLiteral("Boardroom"));
        QCOMPARE(static_cast<Contact*>(room.items().at(0))->lastName(), QStringLiteral("Board"));
    }

    void aParticipantAndADomainOfOneIdAreTwoEntries() {
        WatchedConferences w;
        QVERIFY(w.list.setContacts({w.endpoint("same", "Board")}, {SdkDirectory::domain("same", "x.org")}));
        QCOMPARE(orderedIds(w.list), (QStringList{"same", "same"}));
        // When the ids are equal, the participant comes before the domain. The row numbers and
        // casts below rely on that.
        QCOMPARE(typesOf(w.list), (QList<int>{enums::CONFERENCE_TYPE, enums::DOMAIN_CONFERENCE_TYPE}));
        w.seen.take();

        // Each is updated as what it is.
        QVERIFY(w.list.setContacts({w.endpoint("same", "Hall")}, {SdkDirectory::domain("same", "y.org")}));
        // Each entry is matched by its kind as well as its id, so both change in place and neither
        // row is removed.
        QCOMPARE(w.seen.take(), (QStringList{"itemChanged 0", "itemChanged 1", "listUpdated"}));
        QCOMPARE(static_cast<Contact*>(w.list.items().at(0))->lastName(), QStringLiteral("Hall"));
        QCOMPARE(static_cast<DomainContact*>(w.list.items().at(1))->getDomain(), QStringLiteral("y.org"));

        // The person goes and only a domain of its id stays; then the domain gives way to a person.
        QVERIFY(w.list.setContacts({}, {SdkDirectory::domain("same", "y.org")}));
        // The domain still has the value y.org, so it sends no itemChanged when it moves up to row
        // 0.
        QCOMPARE(w.seen.take(), (QStringList{"preItemRemoved 0", "postItemRemoved", "listUpdated"}));
        QVERIFY(w.list.setContacts({w.endpoint("same", "Hall")}, {}));
        // The same id isn't enough for an update. The domain's object can't become a Contact, so
        // it's removed and a new entry is inserted.
        QCOMPARE(w.seen.take(), (QStringList{"preItemRemoved 0", "postItemRemoved", "preItemInserted 0",
                                             "postItemInserted", "listUpdated"}));
        QCOMPARE(typesOf(w.list), QList<int>{enums::CONFERENCE_TYPE});
    }

    void aDomainTakesThePlaceOfAPersonOfItsId() {
        WatchedConferences w;
        QVERIFY(w.list.setContacts({w.endpoint("same", "Board")}, {}));
        w.seen.take();

        // Not an update of the person's entry: the person goes and the domain comes.
        QVERIFY(w.list.setContacts({}, {SdkDirectory::domain("same", "x.org")}));

        QCOMPARE(w.seen.take(), (QStringList{"preItemRemoved 0", "postItemRemoved", "preItemInserted 0",
                                             "postItemInserted", "listUpdated"}));
        // The type is checked first because static_cast checks nothing at run time. A failed
        // QCOMPARE leaves the test before the cast below is reached.
        QCOMPARE(typesOf(w.list), QList<int>{enums::DOMAIN_CONFERENCE_TYPE});
        QCOMPARE(static_cast<DomainContact*>(w.list.items().at(0))->getDomain(), QStringLiteral("x.org"));
    }

    void duplicatesInTheSnapshotAreOneEntryEach() {
        WatchedConferences w;
        const auto endpoint = w.endpoint("e1");
        QVERIFY(w.list.setContacts({endpoint, endpoint}, {SdkDirectory::domain("d1", "x.org"),
                                                          SdkDirectory::domain("d1", "x.org")}));
        QCOMPARE(orderedIds(w.list), (QStringList{"d1", "e1"}));
        // If a duplicate had been kept, one e1 or a second d1 could be left over after this
        // smaller snapshot.
        QVERIFY(w.list.setContacts({}, {SdkDirectory::domain("d1", "x.org")}));
        QCOMPARE(orderedIds(w.list), QStringList{"d1"});
    }
};

TAVIMO_TEST_CLASS(BaseContactListTest);

#include "BaseContactListTest.moc"
