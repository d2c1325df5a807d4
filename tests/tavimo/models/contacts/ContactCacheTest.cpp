// The contact cache: one Contact per participant id, the stand-by contact for ids nobody
// knows, and look-ups while the SDK's database is closed. Also the recipient record.

#include "tavimo/models/contacts/ContactCache.h"

#include "ListProbeModel.h"
#include "ListSignals.h"
#include "QtLogLines.h"
#include "SdkDirectory.h"
#include "TestMessenger.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/SelectedRecipientsItem.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using contactstest::orderedIds;

// Each test makes its own messenger and then its own cache. The cache is given a pointer to the
// messenger, so the messenger is declared first and destroyed last.
class ContactCacheTest : public QObject {
    Q_OBJECT
private slots:
    void anIdHasOneContactWhateverParticipantIsGiven() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        // The first call for an id creates the contact. The cache becomes its QObject parent and
        // so owns it: callers must not delete the pointer nor use it after the cache is gone.
        Contact* ann = cache.getContact("ann", sdk.stored("ann", "Ann", "Lee"));
        QVERIFY(ann != nullptr);
        QCOMPARE(ann->parent(), &cache);
        QSignalSpy renamed(ann, &Contact::firstNameChanged);

        // Another record under a known id, or none at all, leads to the same object. The id alone
        // is the key.
        QCOMPARE(cache.getContact("ann", sdk.stored("ann", "Bea", "Lee")), ann);
        QCOMPARE(cache.getContact("ann", nullptr), ann);

        // The cached object keeps its values: the lists bring it up to date.
        QCOMPARE(ann->firstName(), QStringLiteral("Ann"));
        QCOMPARE(renamed.count(), 0);
        // Ids that differ in case are two entries.
        QVERIFY(cache.getContact("ANN", sdk.stored("ANN", "Ann")) != ann);
    }

    void anIdWithoutParticipantIsAskedOfTheSdk() {
        contactstest::SdkDirectory sdk;
        // The person is stored in the SDK without handing the participant to the cache, so the
        // null below forces a look-up by id. The title Boss proves that the values come from the
        // stored record.
        sdk.stored({.id = "ann", .firstName = "Ann", .lastName = "Lee", .title = "Boss"});
        ContactCache cache(&sdk.messenger);
        contactstest::QtLogLines log;

        Contact* ann = cache.getContact("ann", nullptr);

        QVERIFY(ann != nullptr);
        QCOMPARE(ann->id(), QStringLiteral("ann"));
        QCOMPARE(ann->title(), QStringLiteral("Boss"));
        // The two lines show the path of a miss: the SDK is asked first, and the contact is made
        // from its answer.
        QCOMPARE(log.count(R"(debug: Fetching contact "ann" from com-sdk)"), 1);
        QCOMPARE(log.count(R"(debug: Creating new Contact from "ann")"), 1);
    }

    void anUnknownIdGetsAStandByUnderThatId() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        contactstest::QtLogLines log;

        // The SDK has no such participant, so after the failed look-up the cache makes a
        // substitute and does not return null. Callers get a usable object with a placeholder
        // name.
        Contact* ghost = cache.getContact("ghost", nullptr);

        QVERIFY(ghost != nullptr);
        QCOMPARE(ghost->screenName(), QStringLiteral("Unknown Name"));
        // The initials come from the two words of the placeholder name, Unknown Name, and not from
        // the id ghost.
        QCOMPARE(ghost->initials(), QStringLiteral("UN"));
        QCOMPARE(ghost->type(), 1);
        QVERIFY(!ghost->isRegistered());
        // Its id is the id asked for, so that a list finds it again by that key.
        QCOMPARE(ghost->id(), QStringLiteral("ghost"));
        // The colour the SDK picks for the id taken as a SIP id.
        const auto color = sdk.messenger.createParticipant("ghost", "", "", {})->getColor();
        QCOMPARE(ghost->color(), QColor(color->r, color->g, color->b));
        QCOMPARE(log.count(R"(info: Using fallback contact for "ghost")"), 1);

        // The stand-by is kept like an ordinary contact. The second request is answered from the
        // cache, so both log counts below stay at 1.
        QCOMPARE(cache.getContact("ghost", nullptr), ghost);
        QCOMPARE(log.count("Fetching contact"), 1);
        QCOMPARE(log.count("Using fallback contact"), 1);
    }

    void theStandByTakesTheParticipantOnceTheSdkKnowsIt() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        // The stand-by is made before anyone stores ann. The phone book below shares this cache,
        // which is how its snapshot can reach the same object.
        Contact* ghost = cache.getContact("ann", nullptr);
        QSignalSpy renamed(ghost, &Contact::screenNameChanged);
        ContactList phoneBook(&cache);
        contactstest::ListProbeModel model(&phoneBook);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        contactstest::ListSignals seen(&phoneBook);

        // The phone book now has the person.
        QVERIFY(phoneBook.setParticipants(sdk.people({"ann", "bob"})));

        // The list takes its entry for ann from the cache and updates it in place, so whoever got
        // the stand-by earlier now sees the real person through the same pointer.
        QCOMPARE(phoneBook.items().at(0), ghost);
        QCOMPARE(ghost->screenName(), QStringLiteral("ann Smith"));
        QCOMPARE(ghost->initials(), QStringLiteral("aS"));
        // The name goes from Unknown Name to ann Smith in one step, so an observer hears of it
        // once.
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(orderedIds(phoneBook), (QStringList{"ann", "bob"}));
        seen.take();

        // Later snapshots find, update and remove it like any other entry.
        QVERIFY(
            phoneBook.setParticipants({sdk.stored("ann", "Ann", "Lee"), sdk.stored("bob", "bob", "Smith")}));
        // Ann gets new names and stays at row 0, while bob's values are equal and give no signal
        // of their own.
        QCOMPARE(seen.take(), (QStringList{"itemChanged 0", "listUpdated"}));
        QVERIFY(phoneBook.setParticipants(sdk.people({"bob"})));
        // Without ann in the snapshot her row 0 goes, and bob moves up. Had the stand-by been
        // filed under another id, this removal would not find it.
        QCOMPARE(seen.take(), (QStringList{"preItemRemoved 0", "postItemRemoved", "listUpdated"}));
        QCOMPARE(orderedIds(phoneBook), QStringList{"bob"});
    }

    void aClosedDatabaseGivesNoContactAndNothingIsKept() {
        // Declared before the messenger, which is built from these folders, so that they are
        // destroyed after it.
        vantorel::test::DeviceFolders folders;
        // Made but not started: its database is not open.
        vantorel::test::TestMessenger messenger(folders.setup());
        ContactCache cache(&messenger);
        contactstest::QtLogLines log;

        // A closed database differs from an unknown id: it says nothing about whether ann exists.
        // A stand-by kept now would hide the real person later, so the answer is null and callers
        // must be ready for it.
        QCOMPARE(cache.getContact("ann", nullptr), nullptr);
        QCOMPARE(log.count("Calling interface while DB is not open."), 1);
        QCOMPARE(log.count("Using fallback contact"), 0);

        // Asked again next time, not answered from a stand-by.
        QCOMPARE(cache.getContact("ann", nullptr), nullptr);
        // The count of 2 shows that the failure was not remembered: both calls went as far as the
        // look-up.
        QCOMPARE(log.count(R"(Fetching contact "ann")"), 2);
        // A caller that has the participant still gets its contact.
        Contact* ann = cache.getContact(
            "ann", messenger.createParticipant("sip:ann@example.org", "Ann", "Lee", vantorel::TavimoUser));
        // With the participant in hand no look-up is needed, so the closed database does not
        // matter.
        QVERIFY(ann != nullptr);
        QCOMPARE(ann->id(), QStringLiteral("ann"));
    }

    // Qt Test calls the slot with the suffix _data first and then runs the test of the same name
    // once per row. The column names and types must match the QFETCH lines there.
    void aRecipientTitleCountsTheMembersOfAGroup_data() {
        QTest::addColumn<bool>("isGroup");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("notEmpty");
        // The number is the size of members: a, b and c give Sales (3).
        QTest::newRow("group") << true << QStringList{"a", "b", "c"} << QStringList{} << "Sales (3)" << true;
        QTest::newRow("not a group") << false << QStringList{"a", "b", "c"} << QStringList{} << "Sales"
                                     << true;
        // A group without members shows no count, not (0). The one entry in others is enough to
        // make the item not empty.
        QTest::newRow("empty group") << true << QStringList{} << QStringList{"x"} << "Sales" << true;
        // The item counts as empty when both lists are empty, whatever its title.
        QTest::newRow("nobody") << true << QStringList{} << QStringList{} << "Sales" << false;
    }
    void aRecipientTitleCountsTheMembersOfAGroup() {
        QFETCH(bool, isGroup);
        QFETCH(QStringList, members);
        QFETCH(QStringList, others);
        QFETCH(QString, title);
        QFETCH(bool, notEmpty);
        SelectedRecipientsItem item("g1", "Sales", members, others, isGroup);
        // The values are read by property name through the meta-object. A renamed property gives
        // an invalid QVariant and so an empty title here.
        QCOMPARE(item.property("title").toString(), title);
        QCOMPARE(item.property("isNotEmpty").toBool(), notEmpty);
        QCOMPARE(item.property("isGroup").toBool(), isGroup);
        QCOMPARE(item.property("id").toString(), QStringLiteral("g1"));
    }
};

TAVIMO_TEST_CLASS(ContactCacheTest);

#include "ContactCacheTest.moc"
