// Directory entries of persons: names, initials, kind, colour and updates from newer
// participants, over participants read from the SDK's database.

#include "tavimo/models/contacts/Contact.h"

#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactType.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// The change signals of a contact, in the order they came.
class ContactSignals : public QObject {
public:
    // Make the recorder after the contact is built, and before the update under test: it hears
    // only what is emitted from then on.
    explicit ContactSignals(Contact* contact) {
        // The signal is a generic parameter, so one helper serves member pointers of different
        // types. The inner slot takes no arguments, which Qt allows for a signal with any
        // arguments.
        const auto watch = [this, contact](auto signal, const char* name) {
            // Passing this as context ends the connection when the recorder is destroyed. The name
            // is kept as a bare pointer, which is fine for the string literals given below, as
            // these live as long as the program.
            connect(contact, signal, this, [this, name] { seen.append(QLatin1String(name)); });
        };
        watch(&Contact::firstNameChanged, "firstName");
        watch(&Contact::lastNameChanged, "lastName");
        watch(&Contact::logoUrlChanged, "logoUrl");
        watch(&Contact::titleChanged, "title");
        watch(&Contact::companyChanged, "company");
        watch(&Contact::departmentChanged, "department");
        watch(&Contact::logoChecksumChanged, "logoChecksum");
        watch(&Contact::isRegisteredChanged, "isRegistered");
        watch(&Contact::screenNameChanged, "screenName");
        watch(&Contact::initialsChanged, "initials");
    }
    // Nothing clears this list, so its content covers the recorder's whole life.
    QStringList seen;
};

} // namespace

// The tests take their participants from an SdkDirectory rather than building contacts by hand, so
// the values have passed through the SDK. The private slots ending in _data supply the rows for
// the test of the same name.
class ContactTest : public QObject {
    Q_OBJECT
private slots:
    void namesAndInitialsFollowTheParticipant_data() {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<QString>("initials");
        QTest::newRow("both names") << "Ann"
                                    << "Lee"
                                    << "Ann Lee"
                                    << "AL";
        // Without a first name there is no leading blank, and the initials shrink to the one
        // letter of the last name.
        QTest::newRow("no first name") << ""
                                       << "Lee"
                                       << "Lee"
                                       << "L";
        // The SDK's full name keeps the blank before an empty last name.
        QTest::newRow("no last name") << "Ann"
                                      << ""
                                      << "Ann "
                                      << "A";
        // With both names empty the screen name is empty as well; the id is not used in its place.
        QTest::newRow("no names") << ""
                                  << ""
                                  << ""
                                  << "";
        // The initials are copied as they are, not raised to capitals.
        QTest::newRow("lower case kept") << "ann"
                                         << "lee"
                                         << "ann lee"
                                         << "al";
        // A letter outside the Basic Multilingual Plane gives its leading surrogate alone.
        QTest::newRow("surrogate pair")
            << QString::fromUcs4(U"\U0001D4D0nn") << "Lee" << QString::fromUcs4(U"\U0001D4D0nn Lee")
            << QString(QChar(0xD835)) + u'L';
    }
    void namesAndInitialsFollowTheParticipant() {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, screenName);
        QFETCH(QString, initials);
        contactstest::SdkDirectory sdk;
        // toStdString() gives UTF-8, so a name with a character outside ASCII is converted on the
        // way in and again on the way out.
        const auto participant =
            sdk.stored("ann@example.org", firstName.toStdString(), lastName.toStdString());

        Contact contact(participant);

        QCOMPARE(contact.id(), QStringLiteral("ann@example.org"));
        QCOMPARE(contact.screenName(), screenName);
        // An initial is the first UTF-16 unit of a name. For U+1D4D0 that is the leading
        // surrogate: 0x1D4D0 - 0x10000 = 0xD4D0, its upper ten bits are 0x35, and 0xD800 + 0x35 =
        // 0xD835.
        QCOMPARE(contact.initials(), initials);
        QCOMPARE(contact.property("initials").toString(), initials);
        QCOMPARE(contact.firstName(), firstName);
        QCOMPARE(contact.lastName(), lastName);
    }

    void theKindComesFromTheParticipantType_data() {
        // Both enums travel as int, because a column of an enum type would first have to be known
        // to the meta-type system.
        QTest::addColumn<int>("participantType");
        QTest::addColumn<int>("kind");
        QTest::newRow("user") << int(vantorel::TavimoUser) << int(enums::CONTACT_TYPE);
        // A phone is shown as an ordinary contact; of the three types tested, the conference
        // endpoint alone gives another kind.
        QTest::newRow("phone") << int(vantorel::SipPhone) << int(enums::CONTACT_TYPE);
        QTest::newRow("conference endpoint")
            << int(vantorel::ConferenceEndpoint) << int(enums::CONFERENCE_TYPE);
    }
    void theKindComesFromTheParticipantType() {
        QFETCH(int, participantType);
        QFETCH(int, kind);
        contactstest::SdkDirectory sdk;
        Contact contact(sdk.stored({.id = "c@example.org", .firstName = "C", .type = participantType}));
        QCOMPARE(contact.type(), kind);
        // The property must agree with the getter, as code that reads through the meta-object sees
        // this one.
        QCOMPARE(contact.property("type").toInt(), kind);
    }

    void everyValueIsCopiedFromTheParticipant() {
        contactstest::SdkDirectory sdk;
        // The fields carry different texts, so two values swapped while copying would be noticed.
        Contact contact(sdk.stored({.id = "ann@example.org",
                                    .firstName = "Ann",
                                    .lastName = "Lee",
                                    .title = "Engineer",
                                    .company = "Acme",
                                    .department = "Dev",
                                    .logoChecksum = "abc",
                                    .registered = 1}));
        QCOMPARE(contact.title(), QStringLiteral("Engineer"));
        QCOMPARE(contact.company(), QStringLiteral("Acme"));
        QCOMPARE(contact.department(), QStringLiteral("Dev"));
        QCOMPARE(contact.logoChecksum(), QStringLiteral("abc"));
        QVERIFY(contact.isRegistered());
        // The colour is the SDK's pick for the SIP id, opaque.
        const auto expected = contact.participant()->getColor();
        QCOMPARE(contact.color(), QColor(expected->r, expected->g, expected->b));
        // An alpha of 255 is fully opaque, so no transparency may come from the SDK's value.
        QCOMPARE(contact.color().alpha(), 255);
    }

    void aContactWithoutParticipantShowsNothing() {
        // A null participant is accepted. The getters used here then give an empty name and an
        // invalid QColor instead of dereferencing it.
        Contact contact(nullptr);
        QCOMPARE(contact.screenName(), QString());
        QVERIFY(!contact.color().isValid());
    }

    void anEqualParticipantChangesNothingButIsHeld() {
        contactstest::SdkDirectory sdk;
        Contact contact(sdk.stored("ann@example.org", "Ann", "Lee"));
        ContactSignals changes(&contact);
        // Storing the same values again gives a second participant object. The check below makes
        // sure of that; with one shared object the last comparison would prove nothing.
        const auto newer = sdk.stored("ann@example.org", "Ann", "Lee");
        QVERIFY(newer != contact.participant());

        // False means that no shown value changed, not that the participant was refused.
        QVERIFY(!contact.updateParticipantPtr(newer));

        QCOMPARE(changes.seen, QStringList());
        // The newer object replaces the old one even without a change, so that later reads go to
        // the latest record.
        QCOMPARE(contact.participant(), newer);
    }

    void eachChangedValueIsAnnouncedInItsTurn_data() {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("registered");
        // The exact signals in order, so a missing, extra or misplaced announcement fails the row.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("initials");
        // The contact's own recomputation of the initials is the first slot of its screen-name
        // announcement: an observer connected later hears of the new initials first.
        QTest::newRow("first name") << "Bea"
                                    << "Lee"
                                    << "" << 1 << QStringList{"firstName", "initials", "screenName"} << "BL";
        // Ann becomes Anna: the screen name changes, but its initials are still A and L, so no
        // initials signal follows.
        QTest::newRow("first name, same letter") << "Anna"
                                                 << "Lee"
                                                 << "" << 1 << QStringList{"firstName", "screenName"} << "AL";
        // Neither name part changes, so the screen name stays silent. The title is announced
        // before the registration.
        QTest::newRow("title and registration")
            << "Ann"
            << "Lee"
            << "Boss" << 0 << QStringList{"title", "isRegistered"} << "AL";
        // The full name stays "Ann Marie Lee": no new screen name, no new initials.
        QTest::newRow("a name moves between the parts")
            << "Ann"
            << "Marie Lee"
            << "" << 1 << QStringList{"firstName", "lastName"} << "AL";
    }
    void eachChangedValueIsAnnouncedInItsTurn() {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, title);
        QFETCH(int, registered);
        QFETCH(QStringList, expected);
        QFETCH(QString, initials);
        contactstest::SdkDirectory sdk;
        // One row needs another starting name: Ann Marie + Lee becomes Ann + Marie Lee. The tag is
        // compared as a QByteArray to compare its text and not the pointer; renaming the row means
        // changing it here too.
        const QString before = QTest::currentDataTag() == QByteArray("a name moves between the parts")
                                   ? QStringLiteral("Ann Marie")
                                   : QStringLiteral("Ann");
        // The starting record leaves the registration out. Rows with registered 1 expect no
        // isRegistered signal, so the default is 1, and it is the 0 in one row that counts as a
        // change.
        Contact contact(
            sdk.stored({.id = "ann@example.org", .firstName = before.toStdString(), .lastName = "Lee"}));
        ContactSignals changes(&contact);

        // True reports that at least one value differed. The signals have been delivered by the
        // time the call returns, so the list can be compared at once.
        QVERIFY(contact.updateParticipantPtr(sdk.stored({.id = "ann@example.org",
                                                         .firstName = firstName.toStdString(),
                                                         .lastName = lastName.toStdString(),
                                                         .title = title.toStdString(),
                                                         .registered = registered})));

        QCOMPARE(changes.seen, expected);
        QCOMPARE(contact.initials(), initials);
        QCOMPARE(contact.firstName(), firstName);
        QCOMPARE(contact.title(), title);
        QCOMPARE(contact.isRegistered(), registered == 1);
    }

    void theKindAndIdStayWhenTheParticipantBecomesAConference() {
        contactstest::SdkDirectory sdk;
        Contact contact(sdk.stored("ann@example.org", "Ann", "Lee"));
        // The newer record differs in its type alone. That does not count as a change, hence
        // false, and the kind and id settled at construction stay as they were.
        QVERIFY(!contact.updateParticipantPtr(
            sdk.stored({.id = "ann@example.org", .firstName = "Ann", .lastName = "Lee", .type = 3})));
        QCOMPARE(contact.type(), int(enums::CONTACT_TYPE));
        QCOMPARE(contact.id(), QStringLiteral("ann@example.org"));
    }

    void theColourReadDuringAnUpdateIsTheOldParticipants() {
        contactstest::SdkDirectory sdk;
        // Both records share the id but differ in the SIP id, from which the SDK picks the colour.
        // The first name changes too, so that there is a signal during which to look.
        Contact contact(
            sdk.stored({.id = "ann@example.org", .sipId = "sip:one@example.org", .firstName = "Ann"}));
        const QColor old = contact.color();
        // Starts as an invalid colour. If the signal never came, it would differ from the valid
        // old colour and the test would fail.
        QColor seen;
        // The slot runs directly inside updateParticipantPtr(), so it sees the contact halfway
        // through the update.
        connect(&contact, &Contact::firstNameChanged, this, [&] { seen = contact.color(); });
        contact.updateParticipantPtr(sdk.stored(
            {.id = "ann@example.org", .sipId = "sip:another.one@example.org", .firstName = "Bea"}));
        // The new participant is put in place after this announcement. A slot that needs the new
        // colour must not read it while handling firstNameChanged.
        QCOMPARE(seen, old);
    }
};

TAVIMO_TEST_CLASS(ContactTest);

#include "ContactTest.moc"
