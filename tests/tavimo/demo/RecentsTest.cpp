// Alice's recent calls after two calls with Bob: she calls him from his page and he answers;
// he calls her from his page of her and ends the call while it still rings at her. Her
// Recents list both under today's divider, newest first: his call with the missed icon, hers
// with its length. His row opens his page with the same calls; starred there, he is among
// her Favorites, under the letter B and through a typed name. Under Conferences, the demo's
// conference domain takes a conference's name: an address of another domain is refused, and
// "standup" is called and answered by the demo's conference server.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QtTest>

using namespace driversteps;

namespace {
const QString kAlice = QStringLiteral("Alice Demo");
const QString kBob = QStringLiteral("Bob Demo");

QJsonObject waitShows(const QString& objectName, const QString& text) {
    return waitFor(objectName, QStringLiteral("text"), text, kShownMilliseconds);
}

QJsonObject waitVisible(const QString& objectName, int timeout) {
    return waitFor(objectName, QStringLiteral("visible"), QStringLiteral("true"), timeout);
}

// The length of a call that lasted at least a second, as a recent call shows it.
const QString kSomeSeconds = QStringLiteral("^00:00:(0[1-9]|[1-5][0-9])$");
} // namespace

class RecentsTest : public DemoFlow {
    Q_OBJECT
public:
    RecentsTest() : DemoFlow(QStringLiteral("The recents' flow"), {&alice_, &bob_}) {}

private slots:
    // Bob answers; Alice ends the call once her window counted two seconds of it.
    void aliceCallsBob() {
        QList<QJsonObject> call = openPersonsPage(QStringLiteral("bo"), kBob);
        call << mark(QStringLiteral("maxCallDuration"), QStringLiteral("text"))
             << click(QStringLiteral("callButton"));
        const QString failed = play({{&alice_, call},
                                     {&bob_,
                                      {waitVisible(QStringLiteral("answerCall"), kOverSipMilliseconds),
                                       click(QStringLiteral("answerCall")),
                                       waitVisible(QStringLiteral("maxCallDuration"), kOverSipMilliseconds)}},
                                     {&alice_,
                                      {waitPassed(QStringLiteral("maxCallDuration"), QStringLiteral("text"),
                                                  QStringLiteral("00:02 minutes"), kOverSipMilliseconds),
                                       click(QStringLiteral("maxEndCallItem")),
                                       waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds)}},
                                     {&bob_, {waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Bob hangs up his ringing call once Alice's window offers to answer it: a call she missed.
    void aliceMissesBobsCall() {
        QList<QJsonObject> call = openPersonsPage(QStringLiteral("al"), kAlice);
        call << click(QStringLiteral("callButton"));
        const QString failed =
            play({{&bob_, call},
                  {&alice_, {waitVisible(QStringLiteral("answerCall"), kOverSipMilliseconds)}},
                  {&bob_,
                   {waitVisible(QStringLiteral("dismissCall"), kShownMilliseconds),
                    click(QStringLiteral("dismissCall")),
                    waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds)}},
                  // Her window tells her of the missed call in a dialog, which takes the next
                  // click wherever it lands.
                  {&alice_,
                   {waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds),
                    waitVisible(QStringLiteral("notEstablishedOk"), kShownMilliseconds),
                    click(QStringLiteral("notEstablishedOk")),
                    waitGone(QStringLiteral("notEstablishedOk"), kShownMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Newest first under today's divider: Bob's missed call to her, then her answered call
    // with its length.
    void recentsListBothCallsNewestFirst() {
        const QString failed = walk(
            alice_,
            {openMenuEntry(2), waitShows(QStringLiteral("recentsList/dividerTextField"), today()),
             waitShows(QStringLiteral("call_0/callName"), kBob),
             waitFor(QStringLiteral("call_0/callIcon"), QStringLiteral("source"),
                     QStringLiteral("call-received-missed.svg"), kShownMilliseconds,
                     QStringLiteral("waitContains")),
             waitShows(QStringLiteral("call_1/callName"), kBob),
             waitFor(QStringLiteral("call_1/callIcon"), QStringLiteral("source"),
                     QStringLiteral("/call-made.svg"), kShownMilliseconds, QStringLiteral("waitContains")),
             waitFor(QStringLiteral("call_1/callDuration"), QStringLiteral("text"), kSomeSeconds,
                     kShownMilliseconds, QStringLiteral("waitMatches"))});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // His page lists the same two calls under today's heading, newest first.
    void bobsRowOpensHisPageWithTheCalls() {
        const QString failed =
            walk(alice_, {openMenuEntry(2), waitShows(QStringLiteral("call_0/callName"), kBob),
                          click(QStringLiteral("call_0")), waitShows(QStringLiteral("name"), kBob),
                          waitShows(QStringLiteral("historyHeader_0/dividerTextField"), today()),
                          waitShows(QStringLiteral("historyCall_1/historyDirection"),
                                    QStringLiteral("Incoming audio call")),
                          waitShows(QStringLiteral("historyCall_2/historyDirection"),
                                    QStringLiteral("Outgoing audio call")),
                          waitFor(QStringLiteral("historyCall_2/historyDuration"), QStringLiteral("text"),
                                  QStringLiteral(":"), kShownMilliseconds, QStringLiteral("waitContains"))});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Starred on his page, still open, he is her only favourite: listed at first, under his letter, and
    // through a typed part of his name.
    void theStarredBobIsAmongTheFavorites() {
        QList<QJsonObject> steps{click(QStringLiteral("favoriteSelected")),
                                 waitFor(QStringLiteral("favoriteSelected"), QStringLiteral("color"),
                                         QStringLiteral("#f6c342"), kShownMilliseconds),
                                 openMenuEntry(3),
                                 waitShows(QStringLiteral("favoritesList/contact_0/nameLine"), kBob),
                                 waitFor(QStringLiteral("letter_0"), QStringLiteral("label"),
                                         QStringLiteral("B"), kShownMilliseconds),
                                 click(QStringLiteral("letter_0")),
                                 waitShows(QStringLiteral("favoritesList/contact_0/nameLine"), kBob),
                                 click(QStringLiteral("favoritesSearch/searchInputTextEdit")),
                                 type(QStringLiteral("Bob")),
                                 waitShows(QStringLiteral("favoritesList/contact_0/nameLine"), kBob)};
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The domain's page refuses a typed address of another domain; "standup" is called, runs
    // until the call window counted two seconds, and ends when she hangs up.
    void conferencesCallTheStandupOfTheDemosDomain() {
        const QString field = QStringLiteral("conferenceName/searchInputTextEdit");
        QList<QJsonObject> steps{
            openMenuEntry(4),
            waitShows(QStringLiteral("favoritesList/contact_0/nameLine"),
                      QStringLiteral("Standup Conference")),
            waitFor(QStringLiteral("favoritesList/contact_1/nameLine"), QStringLiteral("text"),
                    QStringLiteral("^conference\\.sip[0-9]+\\.test$"), kShownMilliseconds,
                    QStringLiteral("waitMatches")),
            click(QStringLiteral("favoritesList/contact_1")),
            waitFor(QStringLiteral("domainLabel"), QStringLiteral("text"), QStringLiteral("^@conference\\."),
                    kShownMilliseconds, QStringLiteral("waitMatches")),
            click(field),
            type(QStringLiteral("x@other.example"))};
        for (const QString& button : {QStringLiteral("callButton"), QStringLiteral("videoCallButton")}) {
            steps << waitFor(button, QStringLiteral("enabled"), QStringLiteral("false"), kShownMilliseconds);
        }
        steps << key(QStringLiteral("Ctrl+A")) << type(QStringLiteral("standup"))
              << waitFor(QStringLiteral("callButton"), QStringLiteral("enabled"), QStringLiteral("true"),
                         kShownMilliseconds)
              << mark(QStringLiteral("maxCallDuration"), QStringLiteral("text"))
              << click(QStringLiteral("callButton"))
              << waitPassed(QStringLiteral("maxCallDuration"), QStringLiteral("text"),
                            QStringLiteral("00:02 minutes"), kOverSipMilliseconds)
              << click(QStringLiteral("maxEndCallItem"))
              << waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds);
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
};

TAVIMO_TEST_CLASS(RecentsTest);

#include "RecentsTest.moc"
