// The call service over real engines: two users, each enrolled at a stand-in of their own and
// registered at the local registrar, call each other through their desktop messengers. What
// each user's service shows is checked as the SDK's events reach it on the GUI thread.

#include "Await.h"
#include "CallingUsers.h"
#include "communication-sdk/Call.h"
#include "support/NotificationDaemonMock.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/Call.h"
#include "tavimo/models/calls/VideoWindow.h"
#include "tavimo/services/CallService.h"
#include "tavimo/services/NotificationService.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

constexpr int kCallTimeoutSeconds = CallingUsers::kCallTimeoutSeconds;

// The tests take users_[0] for Alice and users_[1] for Bob, so the order of these entries matters.
const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-engine-password"},
                                                {"bob", "bob-engine-password"}};

} // namespace

// Both users are started once and keep running through all tests. Each test therefore has to wait
// until its call has ended on both sides, or the next one would start over a call still active.
class CallServiceEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(users_.start(kUsers)); }
    void cleanupTestCase() { users_.stop(); }
    // The notification daemon is shared as well. Clearing its record lets the answered call's test
    // expect exactly one notification, its own.
    void init() { users_.daemon().clearCalls(); }

    void anAnsweredCallRunsOnBothSidesUntilTheCallerHangsUp() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        // Both spies exist before the call starts, so a wrong missed call at any stage up to the
        // hang-up would be counted.
        QSignalSpy aliceMissed(&alice, &CallService::CallWasNotEstablished);
        QSignalSpy bobMissed(&bob, &CallService::CallWasNotEstablished);
        const QString aliceId = id("alice");
        const QString bobId = id("bob");

        alice.startCall(bobId);
        // Read without a wait: startCall makes the call active on the caller's side before it
        // returns, and from then on Bob cannot be called a second time.
        QVERIFY(alice.isInCall());
        QCOMPARE(alice.activeCall()->callTitle(), QStringLiteral("Bob Tester"));
        QVERIFY(!alice.canStartCallWith(bobId));

        // The call comes first, its ringing state in an update of its own.
        TAVIMO_AWAIT(bob.activeCall() && bob.activeCall()->isIncomingCall(), kCallTimeoutSeconds,
                     "Alice's call ringing at Bob");
        QCOMPARE(bob.activeCall()->getCallStatusText(aliceId), QStringLiteral("Incoming"));
        QCOMPARE(bob.activeCall()->callTitle(), QStringLiteral("Alice Tester"));
        // The incoming call's notification offers Answer and Reject.
        TAVIMO_AWAIT_COMPARE(users_.daemon().notifyCalls().size(), 1, kCallTimeoutSeconds,
                             "the incoming call's notification at Bob");

        bob.answerCall();
        // Each service learns of the answer from its own engine, so the two sides are awaited
        // separately. The pointer is tested first because the condition is read repeatedly and
        // there may be no active call at that moment.
        TAVIMO_AWAIT(bob.activeCall() && bob.activeCall()->isContactActive(aliceId), kCallTimeoutSeconds,
                     "Alice active in Bob's answered call");
        TAVIMO_AWAIT(alice.activeCall() && alice.activeCall()->isContactActive(bobId), kCallTimeoutSeconds,
                     "Bob active in Alice's answered call");
        // Running reads as authenticating until the SDK authenticates the call; these
        // engines' peers bring no certificate, which the status tells.
        const QStringList running{"Authenticating", "Authenticated", "Not verified"};
        QVERIFY2(running.contains(alice.activeCall()->getCallStatusText(bobId)),
                 qPrintable(alice.activeCall()->getCallStatusText(bobId)));
        QVERIFY(!alice.activeCall()->isIncomingCall());
        QVERIFY(alice.activeCall()->canEndCall());

        alice.endCall();
        TAVIMO_AWAIT(!alice.isInCall(), kCallTimeoutSeconds, "the end of Alice's call");
        // Bob does nothing here himself; his service has to end its call on what his engine
        // reports of Alice's hang-up.
        TAVIMO_AWAIT(!bob.isInCall(), kCallTimeoutSeconds, "the end of Bob's call");
        QCOMPARE(aliceMissed.count(), 0);
        QCOMPARE(bobMissed.count(), 0);
        // The counterpart of the check after startCall: once the call is over, Bob can be called
        // again.
        QVERIFY(alice.canStartCallWith(bobId));
    }

    void aCallTheCalleeLeftUnansweredIsAMissedCallForTheCallee() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        QSignalSpy bobMissed(&bob, &CallService::CallWasNotEstablished);

        alice.startCall(id("bob"));
        // Alice may hang up only after the call has reached Bob. If she ended it sooner, his
        // service might never have had a call that it could report as missed.
        TAVIMO_AWAIT(bob.isInCall(), kCallTimeoutSeconds, "Alice's call ringing at Bob");
        alice.endCall();
        TAVIMO_AWAIT(!alice.isInCall(), kCallTimeoutSeconds, "the end of Alice's unanswered call");
        TAVIMO_AWAIT(!bob.isInCall(), kCallTimeoutSeconds, "the end of Bob's missed call");
        // Awaited on its own, since the end of the call and the notice of the missed call need not
        // be seen in the same moment.
        TAVIMO_AWAIT_COMPARE(bobMissed.count(), 1, kCallTimeoutSeconds, "Bob's missed call");
        // The spy keeps one argument list per emission; this is the first argument of the first
        // one.
        const auto missed = bobMissed.first().first().value<MissedCall>();
        QCOMPARE(missed.participant, QStringLiteral("Alice Tester"));
        QCOMPARE(missed.reason, QStringLiteral("Missed call"));
    }

    void aRejectedCallIsNotEstablishedForTheCallerOnly() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        QSignalSpy aliceMissed(&alice, &CallService::CallWasNotEstablished);
        QSignalSpy bobMissed(&bob, &CallService::CallWasNotEstablished);

        alice.startCall(id("bob"));
        TAVIMO_AWAIT(bob.isInCall(), kCallTimeoutSeconds, "Alice's call ringing at Bob");
        bob.rejectCall();
        // No wait here: rejectCall drops Bob's call before it returns, while Alice hears of it
        // only through the engines.
        QVERIFY(!bob.isInCall());
        TAVIMO_AWAIT(!alice.isInCall(), kCallTimeoutSeconds, "the end of Alice's rejected call");
        TAVIMO_AWAIT_COMPARE(aliceMissed.count(), 1, kCallTimeoutSeconds,
                             "Alice's missed call after Bob's rejection");
        const auto missed = aliceMissed.first().first().value<MissedCall>();
        QCOMPARE(missed.participant, QStringLiteral("Bob Tester"));
        QCOMPARE(missed.reason, QStringLiteral("Rejected your call"));
        // Checked after Alice's notice has arrived, when the rejection has gone all the way
        // through. Whoever rejects a call knows of it and is not told that it was missed.
        QCOMPARE(bobMissed.count(), 0);
    }

    void aVideoCallShowsEachSideTheVideoWindowUntilItEnds() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        // The second argument asks for video. Bob's side must recognise the call as a video call
        // while it still rings, before he has chosen to send any video.
        alice.startCall(id("bob"), true);
        TAVIMO_AWAIT(bob.isInCall(), kCallTimeoutSeconds, "Alice's video call ringing at Bob");
        QVERIFY(bob.activeCall()->isVideo());
        bob.answerCall(true);
        // Bob's own video is on as soon as he answers with true, whereas the video windows wait
        // for the engines to report the running call.
        QVERIFY(bob.activeCall()->videoEnabled());
        TAVIMO_AWAIT(alice.videoWindow()->isVisible(), kCallTimeoutSeconds, "Alice's video window");
        TAVIMO_AWAIT(bob.videoWindow()->isVisible(), kCallTimeoutSeconds, "Bob's video window");
        // Each window is titled with the other person's name, so a mix-up of the two sides would
        // show here.
        QCOMPARE(alice.videoWindow()->title(), QStringLiteral("Bob Tester"));
        QCOMPARE(bob.videoWindow()->title(), QStringLiteral("Alice Tester"));

        alice.endCall();
        TAVIMO_AWAIT(!alice.isInCall() && !bob.isInCall(), kCallTimeoutSeconds,
                     "the end of the video call on both sides");
        // The SDK stops the video views before the windows go.
        TAVIMO_AWAIT(!alice.videoWindow()->isVisible(), kCallTimeoutSeconds, "Alice's video window to close");
        TAVIMO_AWAIT(!bob.videoWindow()->isVisible(), kCallTimeoutSeconds, "Bob's video window to close");
    }

private:
    QString id(const std::string& user) const { return users_.id(user); }

    CallingUsers users_;
};

TAVIMO_TEST_CLASS(CallServiceEngineTest);

#include "CallServiceEngineTest.moc"
