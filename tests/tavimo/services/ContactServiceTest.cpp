/*
 * Plays the SDK for the contact service: a test emits the service's own answer signals with
 * responses built from directory entries, lets the queue drain, then reads the resulting lists and
 * lookups. A phone book and a list of conference domains only take effect as a pair, so the tests
 * emit both, while a teams answer stands alone. Each test row gets a fresh service; the engine,
 * the directory and the contact cache are shared by the whole run. The service's own first answers
 * have to be in before a test emits, or a late one would become half of a test's pair. The
 * download tests instead emit on the messenger and watch what the service asks for.
 */
#include "tavimo/services/ContactService.h"

#include "EnrolledMessenger.h"
#include "SdkDirectory.h"
#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Request.h"
#include "support/Await.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/BaseContactList.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/DomainContact.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

using Participants = std::vector<std::shared_ptr<vantorel::Participant>>;
using Domains = std::vector<std::shared_ptr<vantorel::ConferenceDomain>>;

// Wraps the fields in a response of the given type around a fresh request, whose header type is
// PHONEBOOK for domain and team answers too. The fields follow the request in the order of the
// response's constructor.
template <class Response, class... Fields> std::shared_ptr<Response> answer(Fields... fields) {
    return std::make_shared<Response>(std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::PHONEBOOK),
                                      fields...);
}

// The queued hand-overs and the slots they reach, delivered.
void settle() {
    // This delivers only what is already posted to this thread and does not wait. Work that the
    // engine still has to do needs TAVIMO_AWAIT or a timed wait instead.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
    }
}

// Keeps the order of the list, so a comparison checks the sorting as well as the membership.
QStringList idsOf(const ContactList* list) {
    QStringList ids;
    for (const Contact* contact : list->getContacts()) {
        ids.append(contact->id());
    }
    return ids;
}

} // namespace

// The directory service over a real engine with an enrolled account: its own requests go to
// that engine at construction and their answers are paired before a test starts; the
// answers a test hands over are the SDK's own participants and teams, read from a keyed
// people database.
class ContactServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(engine_.start(QStringLiteral("ContactServiceTest")));
        // The cache takes the messenger, so it can only be made after the engine has started. It
        // outlives the services of the individual tests.
        cache_ = std::make_unique<ContactCache>(engine_.messenger());
    }
    void init() {
        service_ = std::make_unique<ContactService>(cache_.get(), engine_.messenger(), nullptr);
        // The spies can only be attached once the service exists, so they count on the answers
        // arriving later through the event loop. An answer emitted inside the constructor would be
        // missed and the wait would run out.
        QSignalSpy phonebook(service_.get(), &ContactService::ContactsUpdated);
        QSignalSpy domains(service_.get(), &ContactService::ConferenceDomainsUpdated);
        QSignalSpy teams(service_.get(), &ContactService::TeamsUpdated);
        TAVIMO_AWAIT(!phonebook.isEmpty() && !domains.isEmpty() && !teams.isEmpty(), 30,
                     "the contact service's first phone book, conference domains and teams");
        // The signals have been seen, but queued slots behind them may still be pending. Without
        // this, the first pair could be combined in the middle of a test.
        settle();
    }
    // The service goes while the cache and the messenger it was given pointers to are still alive.
    void cleanup() { service_.reset(); }

    void thePhoneBookAndTheDomainsAreShownTogetherInEitherOrder_data() {
        QTest::addColumn<bool>("phonebookFirst");
        QTest::newRow("phone book first") << true;
        QTest::newRow("domains first") << false;
    }
    void thePhoneBookAndTheDomainsAreShownTogetherInEitherOrder() {
        QFETCH(bool, phonebookFirst);
        QSignalSpy changed(service_.get(), &ContactService::phoneBookChanged);
        // The ids are given with p-bob first, while the expected list starts with p-ann, so the
        // check does not merely repeat the order of the argument.
        const auto phonebook = answer<vantorel::GetUsersInPhonebookResp>(directory_.people({"p-bob", "p-ann"}));
        const auto domains = answer<vantorel::GetConferenceDomainsResp>(
            Domains{contactstest::SdkDirectory::domain("d-1", "conf.example.org")});
        const auto handOver = [&](bool first) {
            // The argument says whether this is the first of the two calls. With phonebookFirst
            // false, handOver(true) takes the else branch and sends the domains, and
            // handOver(false) then matches and sends the phone book.
            if (first == phonebookFirst) {
                emit service_->ContactsUpdated(phonebook);
            } else {
                emit service_->ConferenceDomainsUpdated(domains);
            }
            settle();
        };
        handOver(true);
        // One half alone must neither fill the list nor announce a change, whichever half it is.
        QCOMPARE(idsOf(service_->contactList()), QStringList());
        QCOMPARE(changed.count(), 0);
        handOver(false);
        QCOMPARE(idsOf(service_->contactList()), (QStringList{"p-ann", "p-bob"}));
        QCOMPARE(service_->conferenceList()->items().size(), 1);
        // The completed pair is announced once, not once for each half.
        QCOMPARE(changed.count(), 1);
    }

    void aSecondAnswerOfTheSameKindIsLoggedAndWins_data() {
        QTest::addColumn<bool>("doublePhonebook");
        QTest::newRow("two phone books") << true;
        QTest::newRow("two domain lists") << false;
    }
    void aSecondAnswerOfTheSameKindIsLoggedAndWins() {
        QFETCH(bool, doublePhonebook);
        const auto oldBook = answer<vantorel::GetUsersInPhonebookResp>(directory_.people({"p-old"}));
        const auto newBook = answer<vantorel::GetUsersInPhonebookResp>(directory_.people({"p-new"}));
        const auto oldDomains =
            answer<vantorel::GetConferenceDomainsResp>(Domains{contactstest::SdkDirectory::domain("d-old", "a.org")});
        const auto newDomains =
            answer<vantorel::GetConferenceDomainsResp>(Domains{contactstest::SdkDirectory::domain("d-new", "b.org")});
        // The text has to match exactly, including the missing space before "in row". An expected
        // message that never comes fails the test, so this also checks that the double answer is
        // logged.
        QTest::ignoreMessage(QtWarningMsg, doublePhonebook ? "Multiple GetUsersInPhonebookRespin row, should not happen"
                                                           : "Multiple GetConferenceDomainsRespin row, should not happen");
        // The doubled kind is sent twice before its partner, because the partner would complete
        // the pair and the second answer would then start a new one. Both branches end with the
        // new phone book and the new domains, so the checks below are shared.
        if (doublePhonebook) {
            emit service_->ContactsUpdated(oldBook);
            emit service_->ContactsUpdated(newBook);
            emit service_->ConferenceDomainsUpdated(newDomains);
        } else {
            emit service_->ConferenceDomainsUpdated(oldDomains);
            emit service_->ConferenceDomainsUpdated(newDomains);
            emit service_->ContactsUpdated(newBook);
        }
        settle();
        QCOMPARE(idsOf(service_->contactList()), QStringList{"p-new"});
        QCOMPARE(service_->conferenceList()->items().size(), 1);
        QCOMPARE(service_->conferenceList()->items().first()->id(), QStringLiteral("d-new"));
    }

    void conferenceEndpointsStayWhenAnUpdateHasNone() {
        QSignalSpy conferences(service_.get(), &ContactService::conferencesUpdated);
        // This entry is expected to count as a conference endpoint: it stays out of the contact
        // list but is still found by its id.
        const auto endpoint = directory_.stored({.id = "c-room", .firstName = "Room", .type = 3});
        auto withEndpoint = directory_.people({"p-ann"});
        withEndpoint.push_back(endpoint);
        deliver(withEndpoint);
        QVERIFY(service_->hasConferences());
        QCOMPARE(conferences.count(), 1);
        QCOMPARE(idsOf(service_->contactList()), QStringList{"p-ann"});
        QVERIFY2(service_->getParticipant(QStringLiteral("c-room")), "endpoints are found by id");

        // This answer lacks c-room. The contacts are replaced as usual, yet the endpoint stays:
        // the same participant object is returned and conferencesUpdated is not emitted again.
        deliver(directory_.people({"p-ann", "p-bob"}));
        QVERIFY(service_->hasConferences());
        QCOMPARE(conferences.count(), 1);
        QCOMPARE(service_->getParticipant(QStringLiteral("c-room")), endpoint);
        QCOMPARE(idsOf(service_->contactList()), (QStringList{"p-ann", "p-bob"}));
    }

    void aCombinedAnswerThatChangesNothingIsNotAnnounced() {
        deliver(directory_.people({"p-ann"}));
        // Attached after the first delivery, so that only the repeated, identical one is counted.
        QSignalSpy changed(service_.get(), &ContactService::phoneBookChanged);
        deliver(directory_.people({"p-ann"}));
        QCOMPARE(changed.count(), 0);
    }

    void participantsAreFoundTeamsFirstInTheOrderOfTheIds() {
        deliver(directory_.people({"p-ann", "p-bob"}));
        const auto team = directory_.team("t-1", "Crew", {"p-ann"});
        // A teams answer needs no partner and takes effect after this single signal.
        emit service_->TeamsUpdated(answer<vantorel::GetTeamsResp>(std::vector{team}));
        settle();
        // The four ids give three results: first the team t-1, although it is third here, then
        // p-bob and p-ann in the order asked for. The unknown id is skipped and leaves no null
        // entry. The narrower lookups split the same ids into two participants and one team.
        const QStringList ids{"p-bob", "unknown", "t-1", "p-ann"};
        const vantorel::BaseParticipantList list = service_->findParticipants(ids);
        QCOMPARE(list.size(), std::size_t(3));
        QCOMPARE(list[0]->getId(), std::string("t-1"));
        QCOMPARE(list[1]->getId(), std::string("p-bob"));
        QCOMPARE(list[2]->getId(), std::string("p-ann"));
        QCOMPARE(service_->getParticipants(ids).size(), std::size_t(2));
        QCOMPARE(service_->getParticipants(ids).front()->getId(), std::string("p-bob"));
        QCOMPARE(service_->getTeams(ids).size(), std::size_t(1));
        // An id must match as a whole; p-an is only the beginning of p-ann.
        QVERIFY(!service_->getParticipant(QStringLiteral("p-an")));
    }

    void unknownIdsGiveEmptyAnswers() {
        // No ids at all do not stand in the way of a call, whereas a single id that nobody has
        // does.
        QVERIFY(service_->canStartNewCall({}));
        QVERIFY(!service_->canStartNewCall({QStringLiteral("nobody")}));
        QVERIFY(!service_->canStartNewConversation(QStringLiteral("nobody")));
        QVERIFY(!service_->isFavorite(QStringLiteral("nobody")));
        QCOMPARE(service_->getContact(QString()), nullptr);
        QCOMPARE(service_->getTeam(QStringLiteral("nobody")), nullptr);
        QCOMPARE(service_->getDepartments(QStringLiteral("nobody")), nullptr);
        // Nothing is compared here: the call only has to return for an id without a contact.
        service_->toggleFavoriteUser(QStringLiteral("nobody"));
    }

    void aSettingsDownloadChangesNothing() {
        QSignalSpy timestamp(service_.get(), &ContactService::phonebookTimestampUpdated);
        QSignalSpy phonebook(service_.get(), &ContactService::ContactsUpdated);
        // The number in the log line is the one handed to the response below.
        QTest::ignoreMessage(QtInfoMsg, "1 not handled");
        emit engine_.messenger()->DownloadedContent(std::make_shared<vantorel::DownloadedContentResp>(1));
        settle();
        QCOMPARE(timestamp.count(), 0);
        // A request sent by mistake would be answered by the engine only after a while, so the
        // wait gives such an answer time to show up before the count.
        QTest::qWait(200);
        QCOMPARE(phonebook.count(), 0);
    }

    void aPhoneBookDownloadAsksForEverythingAgain() {
        QSignalSpy timestamp(service_.get(), &ContactService::phonebookTimestampUpdated);
        QSignalSpy phonebook(service_.get(), &ContactService::ContactsUpdated);
        QSignalSpy favourites(service_.get(), &ContactService::FavoritesUpdated);
        emit engine_.messenger()->DownloadedContent(std::make_shared<vantorel::DownloadedContentResp>(0));
        // Exactly one timestamp request is expected, and then real answers from the engine for
        // both the phone book and the favourites.
        TAVIMO_AWAIT_COMPARE(timestamp.count(), 1, 30,
                             "the phone book timestamp request after the downloaded content");
        TAVIMO_AWAIT(!phonebook.isEmpty() && !favourites.isEmpty(), 30,
                     "the phone book and favourites after the downloaded content");
        // The value is a null pointer if the argument has another type, so this checks both the
        // type and that a response was carried.
        QVERIFY(phonebook.first().first().value<vantorel::GetUsersInPhonebookRespPtr>());
    }

    void aDomainContactWithOnlyAPrefixIsNamedAfterThePrefixAndTheDomain() {
        DomainContact domain(contactstest::SdkDirectory::domain("d-1", "conf.example.org"));
        // The returned raw pointer is owned by the caller. The prefix becomes the first name, the
        // domain the last name, and both are joined in the SIP id.
        const std::unique_ptr<Contact> contact(service_->createDomainContact(&domain, QStringLiteral("4711")));
        QVERIFY(contact);
        QCOMPARE(contact->firstName(), QStringLiteral("4711"));
        QCOMPARE(contact->lastName(), QStringLiteral("conf.example.org"));
        QCOMPARE(QString::fromStdString(contact->participant()->getSipId()), QStringLiteral("sip:4711@conf.example.org"));
        // Without a domain there is nothing to build an address from, and the answer is null.
        QCOMPARE(service_->createDomainContact(nullptr, QStringLiteral("4711")), nullptr);
    }

    void aConferenceNameOutsideLettersDigitsAndDotsIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("standup") << true;
        QTest::newRow("dots, dashes, underscores") << QStringLiteral("Team.a-1_b") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("another host") << QStringLiteral("x@other.example") << false;
        QTest::newRow("parameter") << QStringLiteral("x;transport=tcp") << false;
        QTest::newRow("port") << QStringLiteral("x:5060") << false;
        QTest::newRow("angle brackets") << QStringLiteral("<x>") << false;
        QTest::newRow("header") << QStringLiteral("x?Subject=y") << false;
        QTest::newRow("blank") << QStringLiteral("stand up") << false;
        // In common regular expressions $ also matches just before a final line break, so this row
        // holds the check to the true end of the name.
        QTest::newRow("trailing line break") << QStringLiteral("standup\n") << false;
        // Unicode-aware letter tests accept this character, so the check has to be limited to
        // ASCII letters.
        QTest::newRow("letter outside ASCII") << QStringLiteral("r\u00e9union") << false;
    }
    void aConferenceNameOutsideLettersDigitsAndDotsIsRefused() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // The check and the factory are both tried with each name, so that they cannot drift
        // apart: a refused name gives no contact at all.
        QCOMPARE(ContactService::isConferenceName(name), accepted);
        DomainContact domain(contactstest::SdkDirectory::domain("d-1", "conf.example.org"));
        const std::unique_ptr<Contact> contact(service_->createDomainContact(&domain, name));
        QCOMPARE(contact != nullptr, accepted);
    }

private:
    // A phone book answer with an empty domain list, combined.
    void deliver(const Participants& people) {
        // The phone book would stay unseen without the domain answer that follows. As both are
        // sent each time, no half is left over for the next delivery.
        emit service_->ContactsUpdated(answer<vantorel::GetUsersInPhonebookResp>(people));
        emit service_->ConferenceDomainsUpdated(answer<vantorel::GetConferenceDomainsResp>(Domains{}));
        settle();
    }

    // Members are destroyed from the last to the first, so the service and the cache go before the
    // engine whose messenger they were given.
    EnrolledMessenger engine_;
    contactstest::SdkDirectory directory_;
    std::unique_ptr<ContactCache> cache_;
    std::unique_ptr<ContactService> service_;
};

TAVIMO_TEST_CLASS(ContactServiceTest);
#include "ContactServiceTest.moc"
