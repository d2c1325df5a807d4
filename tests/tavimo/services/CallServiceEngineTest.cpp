// The call service over real engines: two users, each enrolled at a stand-in of their own and
// registered at the local registrar, call each other through their desktop messengers. What
// each user's service shows is checked as the SDK's events reach it on the GUI thread.

#include "Await.h"
#include "DesktopSipDevice.h"
#include "MessengerDirectory.h"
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

constexpr int kCallTimeoutSeconds = 60;

const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-engine-password"},
                                                {"bob", "bob-engine-password"}};

// One user's program: the device and the services a call needs.
struct User {
    std::unique_ptr<DesktopSipDevice> device;
    std::unique_ptr<MessengerDirectory> directory;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<CallService> calls;
};

} // namespace

class CallServiceEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(daemon_.start());
        registrar_ = std::make_unique<sipregistrar::SipRegistrar>(
            kUsers, sipregistrar::SipRegistrar::Options{.chatFocus = false, .namedDomain = true});
        for (const auto& user : kUsers) {
            users_.emplace_back().device =
                std::make_unique<DesktopSipDevice>(*registrar_, user.name, user.password);
        }
        for (User& user : users_) {
            QVERIFY(user.device->enrolAndStart());
        }
        for (User& user : users_) {
            // A registration that fails shows what the registrar said.
            if (!tavimotest::await([&user] { return user.device->isOnline(); }, kCallTimeoutSeconds,
                                   "the registration of the user's device at the registrar",
                                   [this] { return QString::fromStdString(registrar_->output()); }, __FILE__,
                                   __LINE__)) {
                return;
            }
            DesktopMessenger* messenger = user.device->messenger.get();
            user.directory = std::make_unique<MessengerDirectory>(messenger, messenger->getOwnParticipant());
            user.notifications = std::make_unique<NotificationService>(nullptr, daemon_.connection());
            user.calls = std::make_unique<CallService>(messenger, user.notifications.get(),
                                                       user.directory.get(), nullptr);
        }
    }
    void cleanupTestCase() {
        // The engines first: an answer still on its way may reach the services until then.
        for (User& user : users_) {
            user.device->stop();
        }
        users_.clear();
        registrar_.reset();
    }
    void init() { daemon_.clearCalls(); }

    void anAnsweredCallRunsOnBothSidesUntilTheCallerHangsUp() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        QSignalSpy aliceMissed(&alice, &CallService::CallWasNotEstablished);
        QSignalSpy bobMissed(&bob, &CallService::CallWasNotEstablished);
        const QString aliceId = id("alice");
        const QString bobId = id("bob");

        alice.startCall(bobId);
        QVERIFY(alice.isInCall());
        QCOMPARE(alice.activeCall()->callTitle(), QStringLiteral("Bob Tester"));
        QVERIFY(!alice.canStartCallWith(bobId));

        // The call comes first, its ringing state in an update of its own.
        TAVIMO_AWAIT(bob.activeCall() && bob.activeCall()->isIncomingCall(), kCallTimeoutSeconds,
                     "Alice's call ringing at Bob");
        QCOMPARE(bob.activeCall()->getCallStatusText(aliceId), QStringLiteral("Incoming"));
        QCOMPARE(bob.activeCall()->callTitle(), QStringLiteral("Alice Tester"));
        // The incoming call's notification offers Answer and Reject.
        TAVIMO_AWAIT_COMPARE(daemon_.notifyCalls().size(), 1, kCallTimeoutSeconds,
                             "the incoming call's notification at Bob");

        bob.answerCall();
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
        TAVIMO_AWAIT(!bob.isInCall(), kCallTimeoutSeconds, "the end of Bob's call");
        QCOMPARE(aliceMissed.count(), 0);
        QCOMPARE(bobMissed.count(), 0);
        QVERIFY(alice.canStartCallWith(bobId));
    }

    void aCallTheCalleeLeftUnansweredIsAMissedCallForTheCallee() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        QSignalSpy bobMissed(&bob, &CallService::CallWasNotEstablished);

        alice.startCall(id("bob"));
        TAVIMO_AWAIT(bob.isInCall(), kCallTimeoutSeconds, "Alice's call ringing at Bob");
        alice.endCall();
        TAVIMO_AWAIT(!alice.isInCall(), kCallTimeoutSeconds, "the end of Alice's unanswered call");
        TAVIMO_AWAIT(!bob.isInCall(), kCallTimeoutSeconds, "the end of Bob's missed call");
        TAVIMO_AWAIT_COMPARE(bobMissed.count(), 1, kCallTimeoutSeconds, "Bob's missed call");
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
        QVERIFY(!bob.isInCall());
        TAVIMO_AWAIT(!alice.isInCall(), kCallTimeoutSeconds, "the end of Alice's rejected call");
        TAVIMO_AWAIT_COMPARE(aliceMissed.count(), 1, kCallTimeoutSeconds,
                             "Alice's missed call after Bob's rejection");
        const auto missed = aliceMissed.first().first().value<MissedCall>();
        QCOMPARE(missed.participant, QStringLiteral("Bob Tester"));
        QCOMPARE(missed.reason, QStringLiteral("Rejected your call"));
        QCOMPARE(bobMissed.count(), 0);
    }

    void aVideoCallShowsEachSideTheVideoWindowUntilItEnds() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        alice.startCall(id("bob"), true);
        TAVIMO_AWAIT(bob.isInCall(), kCallTimeoutSeconds, "Alice's video call ringing at Bob");
        QVERIFY(bob.activeCall()->isVideo());
        bob.answerCall(true);
        QVERIFY(bob.activeCall()->videoEnabled());
        TAVIMO_AWAIT(alice.videoWindow()->isVisible(), kCallTimeoutSeconds, "Alice's video window");
        TAVIMO_AWAIT(bob.videoWindow()->isVisible(), kCallTimeoutSeconds, "Bob's video window");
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
    QString id(const std::string& user) const {
        return QString::fromStdString(users_.front().device->userId(user));
    }

    NotificationDaemonMock daemon_;
    std::unique_ptr<sipregistrar::SipRegistrar> registrar_;
    std::vector<User> users_;
};

TAVIMO_TEST_CLASS(CallServiceEngineTest);

#include "CallServiceEngineTest.moc"
