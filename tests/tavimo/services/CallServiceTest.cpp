// The call service's answers to the SDK's call events and to the user, over the desktop's
// messenger of a device that was never started: the events are those the SDK would deliver,
// carrying the SDK's own call objects over people read from a test database. The calls of the
// events belong to no engine, so every action the service asks of them is refused and logged
// (as for a call object that outlived its engine), which also shows which action was asked.

#include "tavimo/services/CallService.h"

#include "FakeTransport.h"
#include "MessengerDirectory.h"
#include "QtLogLines.h"
#include "SdkDirectory.h"
#include "TestMessenger.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallState.h"
#include "support/NotificationDaemonMock.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/models/calls/Call.h"
#include "tavimo/models/calls/Control.h"
#include "tavimo/models/calls/VideoControls.h"
#include "tavimo/models/calls/VideoWindow.h"
#include "tavimo/services/NotificationService.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

using ParticipantPtr = std::shared_ptr<vantorel::Participant>;
using Log = contactstest::QtLogLines;

// The service gets the messenger's events through the event loop and not within the emit, so the
// tests poll for their effect up to this limit.
constexpr int kEventTimeoutMilliseconds = 10'000;
// The end of the line logged for a refused action. The tests put the action's name before it, as
// in "doReject failed: Old Call object used", to see what the service asked for.
constexpr const char* kOld = "failed: Old Call object used";

// A call of people that no engine handles.
std::shared_ptr<vantorel::Call> engineless(const std::vector<ParticipantPtr>& participants) {
    // The weak pointer is empty, so the call finds no engine behind it, just as if its engine were
    // gone.
    return std::make_shared<vantorel::Call>(participants, std::weak_ptr<vantorel::MessengerImpl>());
}

} // namespace

class CallServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(daemon_.start()); }

    // Builds everything anew for each test, from the database up to the service. The people must
    // be stored before the directory is made, which takes me_, and the service comes last because
    // it is given the messenger, the notifications and the directory.
    void init() {
        sdk_ = std::make_unique<contactstest::SdkDirectory>();
        sdk_->sql("INSERT INTO systems (domain, name, userid) VALUES ('example.org', 'Example', "
                  "'me@example.org');");
        me_ = sdk_->stored("me@example.org", "Me", "Self");
        ann_ = sdk_->stored("ann@example.org", "Ann", "Lee");
        bob_ = sdk_->stored("bob@example.org", "Bob", "Ray");
        folders_ = std::make_unique<vantorel::test::DeviceFolders>();
        MessengerPaths paths;
        paths.storageDir = folders_->storage.path();
        paths.tempDir = folders_->temp.path();
        messenger_ = std::make_unique<DesktopMessenger>(
            paths,
            MessengerComponents{std::make_shared<vantorel::test::FakeTransport>(), folders_->keyStore()});
        directory_ = std::make_unique<MessengerDirectory>(&sdk_->messenger, me_);
        // Uses the mock daemon's connection, so notifications go to the mock and not to the user's
        // desktop.
        notifications_ = std::make_unique<NotificationService>(nullptr, daemon_.connection());
        service_ =
            std::make_unique<CallService>(messenger_.get(), notifications_.get(), directory_.get(), nullptr);
    }
    void cleanup() {
        // The reverse of init. The service and the directory were given plain pointers, so what
        // they point to has to outlive them; the messenger goes before the folders that hold its
        // storage.
        service_.reset();
        notifications_.reset();
        directory_.reset();
        messenger_.reset();
        folders_.reset();
        sdk_.reset();
    }

    void anIncomingCallWithoutAnybodyIsIgnored() {
        Log log;
        QSignalSpy updated(service_.get(), &CallService::ActiveCallUpdated);
        emit messenger_->IncomingCall(std::make_shared<vantorel::IncomingCall>(engineless({})));
        // An ignored call leaves only this log line. Waiting for it proves that the event was
        // handled before the checks that nothing changed.
        QTRY_COMPARE_WITH_TIMEOUT(log.count("warning: Incoming call without participants ignored"), 1,
                                  kEventTimeoutMilliseconds);
        QVERIFY(!service_->isInCall());
        QCOMPARE(updated.count(), 0);
    }

    void aSecondIncomingCallIsRejectedAsBusyAndTheFirstStays() {
        const auto first = incoming(ann_);
        // Turns null if the view is destroyed, so the comparison at the end also notices a first
        // call that was dropped or replaced.
        QPointer<Call> active = service_->activeCall();
        QSignalSpy missed(service_.get(), &CallService::CallWasNotEstablished);
        Log log;

        const auto second = engineless({bob_});
        emit messenger_->IncomingCall(std::make_shared<vantorel::IncomingCall>(second));
        QTRY_COMPARE_WITH_TIMEOUT(missed.count(), 1, kEventTimeoutMilliseconds);
        const auto told = missed.first().first().value<MissedCall>();
        QCOMPARE(told.participant, QStringLiteral("Bob Ray"));
        QCOMPARE(told.reason, QStringLiteral("Missed call"));
        // The refused doReject shows that the service did ask for the second call to be rejected.
        // The user is told all the same, as of a missed call.
        QCOMPARE(log.count(QStringLiteral("doReject ") + kOld), 1);
        QCOMPARE(service_->activeCall(), active.data());
        QCOMPARE(service_->activeCall()->getCallId(), QString::fromStdString(first->getId()));
    }

    void aCallStartedOverAnotherReleasesTheOldView() {
        incoming(ann_);
        QPointer<Call> old = service_->activeCall();
        service_->startCall(QStringLiteral("bob@example.org"));
        // The old view is gone as soon as startCall returns, so whoever keeps a pointer to the
        // active call must expect it to die when another call starts.
        QVERIFY(old.isNull());
        QVERIFY(service_->isInCall());
        QCOMPARE(service_->activeCall()->contactIds(), QStringList{"bob@example.org"});
    }

    // Five ways of having nobody to call: an empty id, an unknown id, a null contact, a null
    // participant and a group in which no id is found. Each has to leave its own log line exactly
    // once and no active call.
    void callsWithoutSomebodyToCallAreRefused() {
        Log log;
        service_->startCall(QString());
        service_->startCall(QStringLiteral("nobody@example.org"));
        service_->startCall(static_cast<Contact*>(nullptr));
        service_->startCall(ParticipantPtr());
        service_->startGroupCall({QStringLiteral("nobody@example.org")}, false);
        QVERIFY(!service_->isInCall());
        for (const char* line :
             {"Cannot call contact with empty id",
              "No participant found with id:", "Tried to start a call with the null contact",
              "Tried to call null participant", "Cannot make a call without selecting someone to call"}) {
            QVERIFY2(log.count(line) == 1, line);
        }
    }

    void aResponseAboutAnotherCallChangesNothing() {
        incoming(ann_);
        QSignalSpy changed(service_->activeCall(), &Call::CallStateChanged);
        Log log;
        const auto other = engineless({bob_});
        // The other call is marked as ended on purpose. If the service took the response for its
        // own call, Ann's call would end and the checks below would fail.
        other->setParticipantCallState(bob_, vantorel::CallStateCallEnded);
        respond(other, bob_);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("debug: Discard call response from other call"), 1,
                                  kEventTimeoutMilliseconds);
        QVERIFY(service_->isInCall());
        QCOMPARE(changed.count(), 0);
    }

    void anEndedCallIsAMissedCallByItsReasonAndDirection() {
        struct Case {
            vantorel::CallEndedReason reason;
            bool outgoing;
            const char* told; // none when empty
        };
        // CallRejected stands here in both directions. Outgoing, the user is told "Rejected your
        // call"; incoming, the user is told nothing.
        const Case cases[] = {
            {vantorel::CallEndedReasonCallRejected, true, "Rejected your call"},
            {vantorel::CallEndedReasonCallRejected, false, ""},
            {vantorel::CallEndedReasonNormal, true, ""},
            {vantorel::CallEndedReasonCallAcceptedElsewhere, false, ""},
            {vantorel::CallEndedReasonCallRejectedElsewhere, false, ""},
            {vantorel::CallEndedReasonCallMissed, false, "Missed call"},
            {vantorel::CallEndedReasonBusy, true, "Busy"},
        };
        for (const Case& row : cases) {
            // Each row ends its own call, so the next one starts with none active. A call left
            // over would satisfy the wait in incoming() before the new event was handled.
            const auto sdkCall = incoming(ann_);
            QSignalSpy missed(service_.get(), &CallService::CallWasNotEstablished);
            // Made after the call became active, so the one update counted below is that of its
            // end.
            QSignalSpy updated(service_.get(), &CallService::ActiveCallUpdated);
            // incoming() only serves to make the call active; the row's direction replaces it
            // here. Direction, reason and state are all set before respond(), because the event
            // hands the service this same call object.
            sdkCall->setOutgoing(ann_, row.outgoing);
            sdkCall->setCallEndedReason(ann_, row.reason);
            sdkCall->setParticipantCallState(ann_, vantorel::CallStateCallEnded);
            respond(sdkCall, ann_);
            QTRY_VERIFY2_WITH_TIMEOUT(!service_->isInCall(), row.told, kEventTimeoutMilliseconds);
            QCOMPARE(updated.count(), 1);
            // Reads the first character of the text: an empty text gives 0 expected missed calls,
            // any other gives 1. For {Busy, true, "Busy"} one notice with the reason "Busy" must
            // come.
            QVERIFY2(missed.count() == (*row.told ? 1 : 0), row.told);
            if (*row.told) {
                QCOMPARE(missed.first().first().value<MissedCall>().reason, QString::fromUtf8(row.told));
            }
        }
    }

    void aRejectedIncomingCallGoesAtOnce() {
        incoming(ann_);
        QPointer<Call> active = service_->activeCall();
        Log log;
        service_->rejectCall();
        // The view goes without waiting for an event, and even though the SDK refuses the
        // rejection, as the log line shows.
        QVERIFY(active.isNull());
        QVERIFY(!service_->isInCall());
        QCOMPARE(log.count(QStringLiteral("doReject ") + kOld), 1);
    }

    void theOnePersonLeftOnHoldIsResumed() {
        const auto sdkCall = incoming(ann_);
        // Ann is the only person in the call and the user has put her on hold. The response about
        // her must make the service ask for doResume, which the log shows as refused.
        sdkCall->setParticipantCallState(ann_, vantorel::CallStateCallPausedByMe);
        Log log;
        respond(sdkCall, ann_);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("doResume ") + kOld), 1,
                                  kEventTimeoutMilliseconds);
    }

    void aThirdPersonStopsTheVideoOfAOneToOneCall() {
        // Bob is listed but not called yet: Ann is the one person the user talks to.
        const auto sdkCall = engineless({ann_, bob_});
        // Only Ann's side is given video. That alone makes the call a video call, whatever the
        // user chooses for the own camera.
        sdkCall->setHasVideo(ann_, true);
        emit messenger_->IncomingCall(std::make_shared<vantorel::IncomingCall>(sdkCall));
        QTRY_VERIFY_WITH_TIMEOUT(service_->isInCall(), kEventTimeoutMilliseconds);
        Call* call = service_->activeCall();
        QVERIFY(call->isVideo());
        // Answered without video: the other side's video comes, the own stays off.
        service_->answerCall(false);
        QVERIFY(!call->videoEnabled());
        QVERIFY(call->isVideo());

        sdkCall->setParticipantCallState(ann_, vantorel::CallStateCallRunning);
        // Starts recording after the answer, so the single "(re)start" counted below belongs to
        // the response that reports Ann as running.
        Log log;
        respond(sdkCall, ann_);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("debug: Video (re)start"), 1, kEventTimeoutMilliseconds);
        QVERIFY(service_->videoWindow()->isVisible());
        // The title names everybody listed in the call, Bob included, although he has not been
        // called yet.
        QCOMPARE(service_->videoWindow()->title(), QStringLiteral("Ann Lee, Bob Ray"));

        // All flags are set before the one response, so the service sees a finished conference
        // with both people running in it. It must then stop the video altogether: the window
        // hides, and both the call's video and the user's own are off.
        sdkCall->setConference(true);
        sdkCall->setParticipantCallState(bob_, vantorel::CallStateCallRunning);
        sdkCall->setInConference(ann_, true);
        sdkCall->setInConference(bob_, true);
        respond(sdkCall, bob_);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("debug: Video full stop"), 1, kEventTimeoutMilliseconds);
        QVERIFY(!service_->videoWindow()->isVisible());
        QVERIFY(!call->isVideo());
        QVERIFY(!call->videoEnabled());
    }

    void invitationsLeaveOutThoseInTheCall() {
        // Without an active call there is nothing to invite to, so the answer is false.
        QVERIFY(!service_->inviteToCall({QStringLiteral("ann@example.org")}));
        service_->startCall(QStringLiteral("ann@example.org"));
        QVERIFY(service_->isInCallWith("ann@example.org"));
        QVERIFY(!service_->canStartCallWith(QStringLiteral("ann@example.org")));
        QVERIFY(service_->canStartCallWith(QStringLiteral("bob@example.org")));
        // An outgoing call of one person not yet dialled takes more people; the SDK is asked
        // even when everybody named is in the call already.
        service_->activeCall()->getCall()->setOutgoing(ann_, true);
        Log log;
        // The result is true although the SDK refuses the request, so it does not tell whether
        // anybody was added. The log line proves that the request was made.
        QVERIFY(service_->inviteToCall({QStringLiteral("ann@example.org")}));
        QCOMPARE(log.count("addParticipants failed"), 1);
    }

    void theBarsControlsShowAndSwitchTheDevices() {
        VideoControls* bar = service_->videoControls();
        QCOMPARE(bar->entries().size(), 5);
        // Gives the picture a control shows at the moment. For the three device controls 0 stands
        // for switched on and 1 for switched off.
        const auto image = [bar](int control) { return bar->entries().at(control).second->activeImage(); };
        // Without a call the camera, microphone and speaker controls do nothing.
        bar->entries().at(1).second->click();
        QCOMPARE(image(1), 0);

        service_->startCall(QStringLiteral("ann@example.org"), true);
        Call* call = service_->activeCall();
        QVERIFY(call->isVideo());
        QVERIFY(call->videoEnabled());
        QSignalSpy switched(service_.get(), &CallService::DeviceEnabledOrDisabled);
        struct Case {
            int control;
            // A pointer to the getter lets one loop check camera, microphone and speaker, each
            // paired with its place in the bar.
            bool (Call::*flag)() const;
        };
        for (const Case& row :
             {Case{0, &Call::videoEnabled}, Case{1, &Call::micEnabled}, Case{2, &Call::speakerEnabled}}) {
            // Each control is clicked twice and ends as it began. Starting from on, the first
            // click gives false and picture 1, the second gives true and picture 0.
            const bool before = (call->*row.flag)();
            bar->entries().at(row.control).second->click();
            QCOMPARE((call->*row.flag)(), !before);
            QCOMPARE(image(row.control), before ? 1 : 0);
            bar->entries().at(row.control).second->click();
            QCOMPARE((call->*row.flag)(), before);
            QCOMPARE(image(row.control), before ? 0 : 1);
        }
        // Three controls with two clicks each make 6. This is checked before the setters below are
        // called, so that only clicks are counted.
        QCOMPARE(switched.count(), 6);
        service_->setMicEnabled(false);
        // The bar follows the service's state and not just its own clicks: switching the
        // microphone off through the service changes the picture too.
        QCOMPARE(image(1), 1);
        QVERIFY(!call->micEnabled());
        // The camera's control also shows and hides the own preview.
        service_->setVideoEnabled(false);
        QVERIFY(!service_->videoWindow()->previewArea()->isVisible());
        QCOMPARE(image(0), 1);
    }

private:
    // The SDK tells of an incoming call from the person; the service makes it the active call.
    std::shared_ptr<vantorel::Call> incoming(const ParticipantPtr& caller) {
        const auto sdkCall = engineless({caller});
        sdkCall->setParticipantCallState(caller, vantorel::CallStateIncoming);
        emit messenger_->IncomingCall(std::make_shared<vantorel::IncomingCall>(sdkCall));
        // On a timeout the macro leaves the enclosing function with a plain return, which a
        // function returning a pointer cannot contain. The lambda gives it a void function to
        // leave.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(service_->isInCall(), kEventTimeoutMilliseconds); }();
        return sdkCall;
    }
    // Changes nothing by itself: set the new state on the call first, then report it here for the
    // person concerned.
    void respond(const std::shared_ptr<vantorel::Call>& sdkCall, const ParticipantPtr& participant) {
        emit messenger_->CallResponse(std::make_shared<vantorel::CallResp>(sdkCall, participant));
    }

    NotificationDaemonMock daemon_;
    // The members from here on stand in the order in which init fills them. Should they be
    // destroyed with the class, the service still goes first and the database last.
    std::unique_ptr<contactstest::SdkDirectory> sdk_;
    ParticipantPtr me_;
    ParticipantPtr ann_;
    ParticipantPtr bob_;
    std::unique_ptr<vantorel::test::DeviceFolders> folders_;
    std::unique_ptr<DesktopMessenger> messenger_;
    std::unique_ptr<MessengerDirectory> directory_;
    std::unique_ptr<NotificationService> notifications_;
    std::unique_ptr<CallService> service_;
};

TAVIMO_TEST_CLASS(CallServiceTest);

#include "CallServiceTest.moc"
