// Alice reaches Bob through the phone book of her own window while Bob's window shows each
// result: Contacts, Organization, Northwind Trading, Sales, Bob Demo; his page's Message opens
// their room, where her message reaches him; his page's Call rings his window, and the ended
// call is on his page under today's heading; his page's star puts him among her favourites;
// the team "Support" lists him and its Message opens the team's room; a typed "bo" and the
// letter B each list him.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QtTest>

using namespace driversteps;

namespace {
const QString kBob = QStringLiteral("Bob Demo");

QJsonObject waitForName(const QString& name) {
    return waitFor(QStringLiteral("nameLine"), QStringLiteral("text"), name, kShownMilliseconds);
}

// Searches the page's list, whose search field then holds only the text.
QList<QJsonObject> search(const QString& text) {
    return {click(QStringLiteral("searchInputTextEdit")), type(text)};
}

} // namespace

class PhoneBookTest : public DemoFlow {
    Q_OBJECT
public:
    PhoneBookTest() : DemoFlow(QStringLiteral("The phone book's flow"), {&alice_, &bob_}) {}

private slots:
    // The companies are sorted by name (Bluefield Labs, Harbour Logistics, Northwind Trading),
    // a company's departments too (Engineering, Sales).
    void aliceMessagesBobFromTheOrganisationTab() {
        // Each page is typed into once the page it covers is hidden.
        QList<QJsonObject> toBob{openMenuEntry(1),
                                 click(QStringLiteral("tabButton_2")),
                                 waitForName(QStringLiteral("Northwind Trading")),
                                 click(QStringLiteral("company_2")),
                                 waitGone(QStringLiteral("contactsList"), kShownMilliseconds),
                                 waitForName(QStringLiteral("Sales")),
                                 click(QStringLiteral("department_1")),
                                 waitGone(QStringLiteral("departmentsList"), kShownMilliseconds)};
        toBob << search(QStringLiteral("Bob"));
        toBob << waitForName(kBob) << click(QStringLiteral("contact_0"))
              << waitFor(QStringLiteral("name"), QStringLiteral("text"), kBob, kShownMilliseconds)
              << click(QStringLiteral("messageButton"));
        toBob << sendInOpenedRoom(kBob, QStringLiteral("Found you in the phone book"));
        const QString failed =
            play({{&alice_, toBob},
                  {&bob_, readInNewestRoom(QStringLiteral("Alice Demo"),
                                           QStringLiteral("Found you in the phone book"))}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Bob answers; Alice ends the call. Her page of Bob, opened again, lists it under today's
    // heading.
    void aliceCallsBobFromHisPage() {
        QList<QJsonObject> call = openPersonsPage(QStringLiteral("bo"), kBob);
        call << click(QStringLiteral("callButton"));
        QList<QJsonObject> history = openPersonsPage(QStringLiteral("bo"), kBob);
        history << waitFor(QStringLiteral("dividerTextField"), QStringLiteral("text"), today(),
                           kShownMilliseconds)
                << waitFor(QStringLiteral("historyDirection"), QStringLiteral("text"),
                           QStringLiteral("Outgoing audio call"), kShownMilliseconds)
                << waitFor(QStringLiteral("historyDuration"), QStringLiteral("text"), QStringLiteral(":"),
                           kShownMilliseconds, QStringLiteral("waitContains"));
        const QString failed = play({{&alice_, call},
                                     {&bob_,
                                      {waitFor(QStringLiteral("answerCall"), QStringLiteral("visible"),
                                               QStringLiteral("true"), kOverSipMilliseconds),
                                       click(QStringLiteral("answerCall")),
                                       waitFor(QStringLiteral("maxCallDuration"), QStringLiteral("visible"),
                                               QStringLiteral("true"), kOverSipMilliseconds)}},
                                     {&alice_,
                                      {waitFor(QStringLiteral("maxCallDuration"), QStringLiteral("visible"),
                                               QStringLiteral("true"), kOverSipMilliseconds),
                                       click(QStringLiteral("maxEndCallItem")),
                                       waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds)}},
                                     {&bob_, {waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds)}},
                                     {&alice_, history}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The star takes the favourites' colour once the favourites list, read again, holds Bob.
    void theStarPutsBobAmongTheFavourites() {
        QList<QJsonObject> steps = openPersonsPage(QStringLiteral("bo"), kBob);
        steps << click(QStringLiteral("favoriteSelected"))
              << waitFor(QStringLiteral("favoriteSelected"), QStringLiteral("color"),
                         QStringLiteral("#f6c342"), kShownMilliseconds);
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The letters of the demo's people are A to R: B is the second tile.
    void theLetterBListsBob() {
        const QString failed =
            walk(alice_, {openMenuEntry(1), click(QStringLiteral("letter_1")), waitForName(kBob)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The teams are sorted by name (Launch, Planning, Quality, Support); Bob is in Support with
    // people of the directory who never enrolled a device. Its Message opens the team's room,
    // where her message shows at once in her own list.
    void theTeamsMessageOpensTheTeamsRoom() {
        const QString text = QStringLiteral("Hello, Support");
        QList<QJsonObject> toTeam{openMenuEntry(1),
                                  click(QStringLiteral("tabButton_1")),
                                  waitForName(QStringLiteral("Support")),
                                  click(QStringLiteral("team_3")),
                                  waitFor(QStringLiteral("teamName"), QStringLiteral("text"),
                                          QStringLiteral("Support"), kShownMilliseconds),
                                  waitForName(kBob),
                                  click(QStringLiteral("messageButton")),
                                  waitFor(QStringLiteral("roomNameItem"), QStringLiteral("text"),
                                          QStringLiteral("Support"), kOverSipMilliseconds),
                                  click(QStringLiteral("messageTextEdit")),
                                  type(text),
                                  key(QStringLiteral("Return")),
                                  waitForTextHeld(QStringLiteral("messageText"), text)};
        const QString failed = walk(alice_, toTeam);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
};

TAVIMO_TEST_CLASS(PhoneBookTest);

#include "PhoneBookTest.moc"
