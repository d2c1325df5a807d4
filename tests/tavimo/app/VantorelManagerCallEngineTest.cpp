// The controller's calls over real engines: Alice's program is the controller over a data
// folder enrolled at a stand-in of her own, Bob's a desktop messenger with a call service;
// both register at the local registrar. Bob calls, and Alice's incoming-call notification is
// pressed on the notification server the controller shows it on.

#include "Await.h"
#include "DesktopSipDevice.h"
#include "EnrolledDataFolder.h"
#include "MessengerDirectory.h"
#include "support/NotificationDaemonMock.h"
#include "support/TestRegistry.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/models/calls/Call.h"
#include "tavimo/services/CallService.h"
#include "tavimo/services/NotificationService.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

constexpr int kCallTimeoutSeconds = 60;

const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-engine-password"},
                                                {"bob", "bob-engine-password"}};

} // namespace

class VantorelManagerCallEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Before the controller: its notifications go to the session bus the mock names.
        QVERIFY(daemon_.start());
        registrar_ = std::make_unique<sipregistrar::SipRegistrar>(
            kUsers, sipregistrar::SipRegistrar::Options{.chatFocus = false, .namedDomain = true});
        alice_ = std::make_unique<DesktopSipDevice>(*registrar_, kUsers[0].name, kUsers[0].password);
        bob_ = std::make_unique<DesktopSipDevice>(*registrar_, kUsers[1].name, kUsers[1].password);

        const QString data = isolatedDataFolder(root_, QStringLiteral("ManagerCallEngineTest"));
        DataFolders::setAppDataPathOverride(data);
        const std::string storage = (data + QStringLiteral("/str")).toStdString();
        const std::string temp = (data + QStringLiteral("/tmp")).toStdString();
        QVERIFY(QDir().mkpath(QString::fromStdString(storage)) && QDir().mkpath(QString::fromStdString(temp)));
        QVERIFY(alice_->enrol(storage, temp, EnrolledDataFolder::keyStore(storage)));
        QVERIFY(bob_->enrolAndStart());
        const auto aliceTransport = alice_->transport(storage);
        manager_ = std::make_unique<VantorelManager>(
            EnrolledDataFolder::caFile(), std::nullopt, nullptr,
            MessengerComponents{aliceTransport, EnrolledDataFolder::keyStore(storage)});

        // The program registers the device once it is online, and the push parameters that brings
        // make the SIP stack register the account again with another contact. The cases start
        // after that: a call answered while that registration ran was seen to end only after a
        // minute.
        TAVIMO_AWAIT(aliceTransport->isRegisteredWithPushParameters() && bob_->isOnline(),
                     kCallTimeoutSeconds, "Alice's registration with push parameters and Bob online");
        TAVIMO_AWAIT(manager_->appState() == AppState::READY, kCallTimeoutSeconds,
                     "the controller's ready state");
        QVERIFY(manager_->callService());
        DesktopMessenger* messenger = bob_->messenger.get();
        bobDirectory_ = std::make_unique<MessengerDirectory>(messenger, messenger->getOwnParticipant());
        bobNotifications_ = std::make_unique<NotificationService>(nullptr, daemon_.connection());
        bobCalls_ = std::make_unique<CallService>(messenger, bobNotifications_.get(), bobDirectory_.get(), nullptr);
    }
    void cleanupTestCase() {
        // The engines first: an answer still on its way may reach the services until then.
        manager_.reset();
        bob_->stop();
        bobCalls_.reset();
        bob_.reset();
        alice_.reset();
        registrar_.reset();
    }
    void init() { daemon_.clearCalls(); }
    // A case that failed halfway leaves no call to the next.
    void cleanup() {
        bobCalls_->endCall();
        manager_->callService()->endCall();
        TAVIMO_AWAIT(!manager_->callService()->isInCall() && !bobCalls_->isInCall(), kCallTimeoutSeconds,
                     "the end of every call before the next case");
    }

    void theIncomingCallNotificationsAnswerAnswersAVideoCallWithoutOwnVideo() {
        CallService& alice = *manager_->callService();
        const QString bobId = QString::fromStdString(alice_->userId("bob"));
        bobCalls_->startCall(QString::fromStdString(bob_->userId("alice")), true);
        waitUntilRinging();
        QVERIFY(!QTest::currentTestFailed());
        const uint notification = daemon_.lastShownId();
        QVERIFY(alice.activeCall()->isVideo());

        daemon_.invoke(notification, QStringLiteral("AnswerCall=") + alice.activeCall()->getCallId());
        TAVIMO_AWAIT(alice.activeCall() && alice.activeCall()->isContactActive(bobId), kCallTimeoutSeconds,
                     "Bob active in Alice's answered call");
        // A video call is answered as one, Alice's own video off.
        QVERIFY(alice.activeCall()->isVideo());
        QVERIFY(!alice.activeCall()->videoEnabled());
        QVERIFY(alice.activeCall()->micEnabled());
        // The answered call's notification goes.
        TAVIMO_AWAIT_COMPARE(daemon_.closeCalls().size(), 1, kCallTimeoutSeconds,
                             "the closed call notification");

        bobCalls_->endCall();
        TAVIMO_AWAIT(!alice.isInCall() && !bobCalls_->isInCall(), kCallTimeoutSeconds,
                     "the end of the call on both sides");
    }

    void theIncomingCallNotificationsRejectRejectsTheCall() {
        CallService& alice = *manager_->callService();
        QSignalSpy bobMissed(bobCalls_.get(), &CallService::CallWasNotEstablished);
        bobCalls_->startCall(QString::fromStdString(bob_->userId("alice")));
        waitUntilRinging();
        QVERIFY(!QTest::currentTestFailed());
        const uint notification = daemon_.lastShownId();

        daemon_.invoke(notification, QStringLiteral("RejectCall=") + alice.activeCall()->getCallId());
        TAVIMO_AWAIT(!alice.isInCall(), kCallTimeoutSeconds, "the end of Alice's call");
        TAVIMO_AWAIT(!bobCalls_->isInCall(), kCallTimeoutSeconds, "the end of Bob's missed call");
        TAVIMO_AWAIT_COMPARE(bobMissed.count(), 1, kCallTimeoutSeconds, "Bob's missed call");
        QCOMPARE(bobMissed.first().first().value<MissedCall>().reason, QStringLiteral("Rejected your call"));
    }

private:
    // Waits until Bob's call rings in Alice's call service and its notification is shown. The
    // notification comes with the call; the call's ringing state follows in an update of its own.
    void waitUntilRinging() {
        CallService& alice = *manager_->callService();
        TAVIMO_AWAIT(alice.activeCall() && alice.activeCall()->isIncomingCall(), kCallTimeoutSeconds,
                     "Bob's call ringing at Alice");
        TAVIMO_AWAIT_COMPARE(daemon_.notifyCalls().size(), 1, kCallTimeoutSeconds,
                             "the incoming call's notification at Alice");
    }

    QTemporaryDir root_;
    NotificationDaemonMock daemon_;
    std::unique_ptr<sipregistrar::SipRegistrar> registrar_;
    // Alice's account; the controller runs her program over the data folder it was enrolled in.
    std::unique_ptr<DesktopSipDevice> alice_;
    std::unique_ptr<DesktopSipDevice> bob_;
    std::unique_ptr<VantorelManager> manager_;
    std::unique_ptr<MessengerDirectory> bobDirectory_;
    std::unique_ptr<NotificationService> bobNotifications_;
    std::unique_ptr<CallService> bobCalls_;
};

TAVIMO_TEST_CLASS(VantorelManagerCallEngineTest);
#include "VantorelManagerCallEngineTest.moc"
