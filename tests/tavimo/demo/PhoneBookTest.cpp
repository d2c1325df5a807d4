// Alice reaches Bob through the phone book of her own window while Bob's window shows each
// result: Contacts, Organization, Northwind Trading, Sales, Bob Demo; his page's Message opens
// their room, where her message reaches him; his page's Call rings his window, and the ended
// call is on his page under today's heading; his page's star puts him among her favourites;
// the team "Support" lists him and its Message opens the team's room; a typed "bo" and the
// letter B each list him.

#include "DemoOrganisation.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QtTest>

using namespace driversteps;

namespace {
const QString kBob = QStringLiteral("Bob Demo");

QJsonObject waitForName(const QString& name) {
    return waitFor(QStringLiteral("nameLine"), QStringLiteral("text"), name, kShownMilliseconds);
}

// The side menu's entry of the page: 1 Contacts, 3 Favorites.
QJsonObject openMenuEntry(int index) {
    return click(QStringLiteral("menuItem_%1").arg(index));
}

// Searches the page's list, whose search field then holds only the text.
QList<QJsonObject> search(const QString& text) {
    return {click(QStringLiteral("searchInputTextEdit")), type(text)};
}

// The room opened by a Message button: its name in the header, then the text sent there.
QList<QJsonObject> sendInOpenedRoom(const QString& roomName, const QString& text) {
    return {waitFor(QStringLiteral("roomNameItem"), QStringLiteral("text"), roomName, kOverSipMilliseconds),
            click(QStringLiteral("messageTextEdit")), type(text), key(QStringLiteral("Return")),
            waitFor(QStringLiteral("sendStatus"), QStringLiteral("text"), QStringLiteral("Sent"),
                    kOverSipMilliseconds)};
}

// The side menu lists the room on top once its message has come; opened, it holds the text.
QList<QJsonObject> readInNewestRoom(const QString& roomName, const QString& text) {
    return {waitFor(QStringLiteral("room_0/name"), QStringLiteral("text"), roomName, kOverSipMilliseconds),
            click(QStringLiteral("room_0")), waitForTextHeld(QStringLiteral("messageText"), text)};
}

// Bob's page from the Contacts tab through the typed text.
QList<QJsonObject> openBobsPage() {
    QList<QJsonObject> steps{openMenuEntry(1)};
    steps << search(QStringLiteral("bo"));
    steps << waitForName(kBob) << click(QStringLiteral("contact_0"))
          << waitFor(QStringLiteral("name"), QStringLiteral("text"), kBob, kShownMilliseconds);
    return steps;
}
} // namespace

class PhoneBookTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        clock_.start();
        const QString failed = startEnrolled(organisation_, {&alice_, &bob_});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void cleanupTestCase() {
        qInfo().noquote() << QStringLiteral("The phone book's flow took %1 s").arg(clock_.elapsed() / 1000.0);
    }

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
        QList<QJsonObject> call = openBobsPage();
        call << click(QStringLiteral("callButton"));
        const QString today = QLocale(QLocale::English, QLocale::UnitedStates)
                                  .toString(QDate::currentDate(), QLocale::LongFormat);
        QList<QJsonObject> history = openBobsPage();
        history << waitFor(QStringLiteral("dividerTextField"), QStringLiteral("text"), today,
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
        QList<QJsonObject> steps = openBobsPage();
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
    QElapsedTimer clock_;
    DemoOrganisation organisation_;
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
};

TAVIMO_TEST_CLASS(PhoneBookTest);

#include "PhoneBookTest.moc"
