// Alice calls Bob from the header of their room: Bob's call window shows her with Answer and
// Reject; he answers and both windows show the running time, hers with "End call" (the log
// tells how long after his Answer); her microphone switch turns to "Unmute"; she ends the call
// and both windows close. A second call from the overview's "New call", which Bob rejects,
// gives Alice one dialog naming him and the reason. Her call to the demo's conference shows
// the keypad, whose "5" reaches the conference.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace driversteps;

namespace {
const QString kBob = QStringLiteral("Bob Demo");

// Bob Demo picked on the new conversation page, which takes the typed names at once.
QList<QJsonObject> pickBob() {
    return {waitShown(QStringLiteral("searchInput"), QStringLiteral("activeFocus"), QStringLiteral("true")),
            type(QStringLiteral("Bob")),
            waitShown(QStringLiteral("contactList"), QStringLiteral("count"), QStringLiteral("1")),
            waitShown(QStringLiteral("contactList/contact_0/nameLine"), QStringLiteral("text"), kBob),
            click(QStringLiteral("contactList/contact_0")),
            waitShown(QStringLiteral("chip_0/label"), QStringLiteral("text"), kBob)};
}

// Bob's call window, maximised as an audio call opens it, rings with Alice's name, Answer and
// Reject.
QList<QJsonObject> ringsAtBob() {
    return {
        waitOverSip(QStringLiteral("maxUserNameView"), QStringLiteral("text"), QStringLiteral("Alice Demo")),
        waitShown(QStringLiteral("answerCall"), QStringLiteral("visible"), QStringLiteral("true")),
        waitShown(QStringLiteral("rejectCall"), QStringLiteral("visible"), QStringLiteral("true"))};
}

// The running call's time, "mm:ss", counts in the window within the time-out.
QJsonObject waitRunning(int timeout = kOverSipMilliseconds) {
    return waitFor(QStringLiteral("maxCallDuration"), QStringLiteral("text"), QStringLiteral(":"), timeout,
                   QStringLiteral("waitContains"));
}

QJsonObject waitCallGone() {
    return waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds);
}
} // namespace

class CallsTest : public DemoFlow {
    Q_OBJECT
public:
    CallsTest() : DemoFlow(QStringLiteral("The calls' flow"), {&alice_, &bob_}) {}

private slots:
    void aliceCallsBobFromTheirRoom() {
        QList<QJsonObject> call{click(QStringLiteral("createMessageButton"))};
        call << pickBob();
        call << click(QStringLiteral("createButton"))
             << waitShown(QStringLiteral("roomNameItem"), QStringLiteral("text"), kBob)
             << click(QStringLiteral("callButton"));
        QList<QJsonObject> ringing = ringsAtBob();
        ringing << click(QStringLiteral("answerCall"));
        QString failed = play({{&alice_, call}, {&bob_, ringing}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Both show the running time soon after his Answer; the bound is generous, for a busy
        // machine, and the log tells the time it took.
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        failed =
            play({{&bob_, {waitRunning(kShownMilliseconds)}}, {&alice_, {waitRunning(kShownMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        qInfo().noquote() << QStringLiteral("Both windows showed the running time %1 s after Bob's Answer")
                                 .arg(sinceAnswer.elapsed() / 1000.0);
        failed = play({{&alice_,
                        {waitShown(QStringLiteral("maxEndCallItem"), QStringLiteral("iconText"),
                                   QStringLiteral("End call")),
                         waitShown(QStringLiteral("maxToggleMicButton"), QStringLiteral("iconText"),
                                   QStringLiteral("Mute")),
                         click(QStringLiteral("maxToggleMicButton")),
                         waitShown(QStringLiteral("maxToggleMicButton"), QStringLiteral("iconText"),
                                   QStringLiteral("Unmute")),
                         click(QStringLiteral("maxEndCallItem")), waitCallGone()}},
                       {&bob_, {waitCallGone()}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The demo's conference answers Alice's call from its page; her keypad shows its "5" and
    // sends it to the conference.
    void aliceSendsAToneToTheConference() {
        const QString conference = QStringLiteral("Standup Conference");
        QString failed =
            walk(alice_, {openMenuEntry(4),
                          waitShown(QStringLiteral("favoritesList/contact_0/nameLine"),
                                    QStringLiteral("text"), conference),
                          click(QStringLiteral("favoritesList/contact_0")),
                          waitShown(QStringLiteral("name"), QStringLiteral("text"), conference),
                          click(QStringLiteral("callButton")), waitRunning(),
                          click(QStringLiteral("maxOpenKeyPad")), click(QStringLiteral("key_5")),
                          waitShown(QStringLiteral("display"), QStringLiteral("text"), QStringLiteral("5"))});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = savePicture(alice_, QStringLiteral("calls-alice-keypad.png"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString heard = QStringLiteral("received the tone 5 on a call to standup");
        QVERIFY2(QTest::qWaitFor([&] { return organisation().log().contains(heard); }, kOverSipMilliseconds),
                 qPrintable(QStringLiteral("the conference never logged \"%1\"; its log:\n%2")
                                .arg(heard, organisation().log())));
        failed = walk(alice_, {click(QStringLiteral("maxEndCallItem")), waitCallGone()});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // "New call" calls the picked person and goes to the overview; the one dialog closes with
    // its OK, after which no other is left.
    void bobRejectsANewCallAndAliceIsToldOnce() {
        QList<QJsonObject> call{click(QStringLiteral("menuItem_0")), click(QStringLiteral("newCallButton"))};
        call << pickBob();
        call << waitShown(QStringLiteral("createButton"), QStringLiteral("text"), QStringLiteral("Call"))
             << click(QStringLiteral("createButton"))
             << waitShown(QStringLiteral("newCallButton"), QStringLiteral("visible"), QStringLiteral("true"));
        QList<QJsonObject> reject = ringsAtBob();
        reject << click(QStringLiteral("rejectCall")) << waitCallGone();
        const QString failed =
            play({{&alice_, call},
                  {&bob_, reject},
                  {&alice_,
                   {waitOverSip(QStringLiteral("reason"), QStringLiteral("text"),
                                QStringLiteral("Rejected your call")),
                    waitShown(QStringLiteral("notEstablishedTitle"), QStringLiteral("text"), kBob),
                    waitCallGone(), click(QStringLiteral("notEstablishedOk")),
                    waitGone(QStringLiteral("reason"), kShownMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
};

TAVIMO_TEST_CLASS(CallsTest);

#include "CallsTest.moc"
