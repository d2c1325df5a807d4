// A call of three users' programs: Alice calls Bob from his page and, once he answered, invites
// Carol from her call window's group view; Carol answers, and after the merge the view reads
// "3 participants", all in the call. As the host Alice hangs Carol up from her row: Carol's
// window closes while Bob stays, back in a one-to-one call with Alice; she ends it and Bob's
// window closes too. Alice's
// Recents then list the call as one row of both names, which opens the call's history, whose
// Call rings Bob and Carol again.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QtTest>

using namespace driversteps;

namespace {
const QString kAlice = QStringLiteral("Alice Demo");
const QString kBob = QStringLiteral("Bob Demo");
const QString kCarol = QStringLiteral("Carol Demo");

QJsonObject waitVisible(const QString& objectName, int timeout = kShownMilliseconds) {
    return waitFor(objectName, QStringLiteral("visible"), QStringLiteral("true"), timeout);
}

QJsonObject waitText(const QString& objectName, const QString& text, int timeout = kShownMilliseconds) {
    return waitFor(objectName, QStringLiteral("text"), text, timeout);
}

// The call rings in the user's maximised window, from Alice, with Answer.
QList<QJsonObject> ringsFromAlice() {
    return {waitText(QStringLiteral("maxUserNameView"), kAlice, kOverSipMilliseconds),
            waitVisible(QStringLiteral("answerCall"))};
}

// The running call's time, "mm:ss", counts in the maximised window.
QJsonObject waitRunning() {
    return waitFor(QStringLiteral("maxCallDuration"), QStringLiteral("text"), QStringLiteral(":"),
                   kOverSipMilliseconds, QStringLiteral("waitContains"));
}

QJsonObject waitCallGone() {
    return waitGone(QStringLiteral("callPopup"), kOverSipMilliseconds);
}

// The group view's row of the index names the person.
QJsonObject waitRow(int index, const QString& name) {
    return waitText(QStringLiteral("contactInCall_%1/participantName").arg(index), name,
                    kOverSipMilliseconds);
}

// Carol picked in the invite panel of the group view and invited.
QList<QJsonObject> inviteCarol() {
    return {click(QStringLiteral("addContactItem/searchInput")),
            type(QStringLiteral("Carol")),
            waitFor(QStringLiteral("addContactItem/contactList"), QStringLiteral("count"),
                    QStringLiteral("1"), kShownMilliseconds),
            waitText(QStringLiteral("addContactItem/contactList/contact_0/nameLine"), kCarol),
            click(QStringLiteral("addContactItem/contactList/contact_0")),
            click(QStringLiteral("inviteButton"))};
}
} // namespace

class GroupCallsTest : public DemoFlow {
    Q_OBJECT
public:
    GroupCallsTest() : DemoFlow(QStringLiteral("The group calls' flow"), {&alice_, &bob_, &carol_}) {}

private slots:
    void aliceInvitesCarolAndHangsHerUp() {
        QList<QJsonObject> call = openPersonsPage(QStringLiteral("bo"), kBob);
        call << click(QStringLiteral("callButton"));
        QList<QJsonObject> answer = ringsFromAlice();
        answer << click(QStringLiteral("answerCall")) << waitRunning();
        QList<QJsonObject> invite{waitRunning(),
                                  waitFor(QStringLiteral("showContactsButton"), QStringLiteral("enabled"),
                                          QStringLiteral("true"), kOverSipMilliseconds),
                                  click(QStringLiteral("showContactsButton")),
                                  waitVisible(QStringLiteral("callGroup"))};
        invite << inviteCarol();
        QList<QJsonObject> carolAnswers = ringsFromAlice();
        carolAnswers << click(QStringLiteral("answerCall"));
        QString failed = play({{&alice_, call}, {&bob_, answer}, {&alice_, invite}, {&carol_, carolAnswers}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // Carol talks with Alice while Bob waits; merged, the three are in one call.
        failed = walk(alice_,
                      {waitText(QStringLiteral("participantsHeader"), QStringLiteral("3 participants")),
                       waitVisible(QStringLiteral("groupMergeCallsButton"), kOverSipMilliseconds),
                       click(QStringLiteral("groupMergeCallsButton")), waitRow(0, kAlice), waitRow(1, kBob),
                       waitRow(2, kCarol), waitGone(QStringLiteral("section_In lobby"), kOverSipMilliseconds),
                       waitVisible(QStringLiteral("section_In call")),
                       waitText(QStringLiteral("participantsHeader"), QStringLiteral("3 participants")),
                       waitVisible(QStringLiteral("contactInCall_1/participantTimer"), kOverSipMilliseconds),
                       waitVisible(QStringLiteral("contactInCall_1/removeContactButton")),
                       waitVisible(QStringLiteral("contactInCall_2/participantTimer"), kOverSipMilliseconds),
                       waitVisible(QStringLiteral("contactInCall_2/removeContactButton"))});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = savePicture(alice_, QStringLiteral("group-calls-alice-merged.png"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = savePicture(bob_, QStringLiteral("group-calls-bob-merged.png"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The host hangs Carol up; Bob stays, and with him alone Alice's window shows their
        // one-to-one call again, until she ends it.
        failed = play({{&alice_, {click(QStringLiteral("contactInCall_2/removeContactButton"))}},
                       {&carol_, {waitCallGone()}},
                       {&alice_,
                        {waitGone(QStringLiteral("callGroup"), kOverSipMilliseconds),
                         waitText(QStringLiteral("maxUserNameView"), kBob), waitRunning(),
                         waitFor(QStringLiteral("maxEndCallItem"), QStringLiteral("iconText"),
                                 QStringLiteral("End call"), kShownMilliseconds)}},
                       {&bob_, {waitText(QStringLiteral("maxUserNameView"), kAlice), waitRunning()}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = savePicture(alice_, QStringLiteral("group-calls-alice-without-carol.png"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = play({{&alice_, {click(QStringLiteral("maxEndCallItem")), waitCallGone()}},
                       {&bob_, {waitCallGone()}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The call with both is one row of their names; its history calls both again, and Alice
    // ends the call while it rings.
    void theGroupCallsRowCallsBothAgain() {
        QString failed =
            walk(alice_, {openMenuEntry(2),
                          waitText(QStringLiteral("call_0/callName"), kBob + QStringLiteral(", ") + kCarol),
                          click(QStringLiteral("call_0")),
                          // The recents leave once the history slid in, for the picture.
                          waitGone(QStringLiteral("recentsList"), kShownMilliseconds),
                          waitFor(QStringLiteral("callButton"), QStringLiteral("enabled"),
                                  QStringLiteral("true"), kShownMilliseconds)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = savePicture(alice_, QStringLiteral("group-calls-alice-history.png"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = play({{&alice_, {click(QStringLiteral("callButton"))}},
                       {&bob_, ringsFromAlice()},
                       {&carol_, ringsFromAlice()},
                       {&alice_,
                        {waitVisible(QStringLiteral("groupEndCallItem"), kOverSipMilliseconds),
                         click(QStringLiteral("groupEndCallItem")), waitCallGone()}},
                       {&bob_, {waitCallGone()}},
                       {&carol_, {waitCallGone()}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
    UserWindow carol_{QStringLiteral("carol")};
};

TAVIMO_TEST_CLASS(GroupCallsTest);

#include "GroupCallsTest.moc"
