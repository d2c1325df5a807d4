// The active call's view: status texts by the state table, the lobby and in-call rows, titles,
// the button tests, end reasons, and calls whose engine has gone. The SDK calls are the SDK's
// own objects over people read from a test database, their states set as the engine sets them.

#include "tavimo/models/calls/Call.h"

#include "MessengerDirectory.h"
#include "QtLogLines.h"
#include "SdkDirectory.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallState.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/CallContact.h"
#include "tavimo/models/contacts/ContactList.h"

#include <QSignalSpy>
#include <QtTest>
#include <gmock/gmock.h>
#include <memory>

namespace {

using ParticipantPtr = std::shared_ptr<vantorel::Participant>;

// People of a call and the local user, read from one test database.
struct CallPeople {
    // Order matters here: me has to be read from the database before the engine's answer and the
    // directory are set up, as both take the pointer by its value at that moment.
    CallPeople() {
        sdk.sql("INSERT INTO systems (domain, name, userid) VALUES ('example.org', 'Example', "
                "'me@example.org');");
        me = sdk.stored("me@example.org", "Me", "Self");
        ann = sdk.stored("ann@example.org", "Ann", "Lee");
        bob = sdk.stored("bob@example.org", "Bob", "Ray");
        // The engine names the same participant object that the directory gets below, so the view
        // meets one local user whichever way it asks. ON_CALL sets a default answer without
        // expecting a number of calls.
        ON_CALL(*sdk.engine, getOwnParticipant()).WillByDefault(::testing::Return(me));
        directory = std::make_unique<MessengerDirectory>(&sdk.messenger, me);
    }

    // A new SDK call over the shared engine. Tests keep the pointer and change states through it
    // after the view has been built.
    std::shared_ptr<vantorel::Call> call(const std::vector<ParticipantPtr>& participants) {
        return std::make_shared<vantorel::Call>(participants, sdk.engine);
    }

    // Declared first so that it is destroyed last: directory was given a pointer to its messenger
    // and must go before it.
    contactstest::SdkDirectory sdk;
    ParticipantPtr me;
    ParticipantPtr ann;
    ParticipantPtr bob;
    std::unique_ptr<MessengerDirectory> directory;
};

// Texts copied out of a CallContact, so that a comparison does not touch the row object again.
struct Row {
    QString name;
    QString participantState;
    QString status;
};

// Reads participants() once and copies the texts in the order given. The result is a snapshot:
// after a change to the SDK call it has to be taken again, as the lobby test does.
QList<Row> rowsOf(Call& call) {
    QList<Row> rows;
    for (const CallContact* row : call.participants()) {
        rows.append({row->name(), row->getCallParticipationText(), row->getCallStatusText()});
    }
    return rows;
}

} // namespace

// Each slot builds its own CallPeople and SDK calls, so no state passes from one slot to the next
// and their order does not matter.
class CallTest : public QObject {
    Q_OBJECT
private slots:
    void statusTextsFollowTheStateTable() {
        CallPeople people;
        const auto sdkCall = people.call({people.ann});
        // Built once, before the first state is set. The loop below changes only the SDK call, so
        // the texts come out right only if the view reads the state at each question and keeps no
        // copy.
        Call call(sdkCall, people.directory.get(), nullptr);
        struct Case {
            vantorel::CallState state;
            const char* text;
        };
        // No authentication token is set in this test, which is why a connected and a running call
        // both read "Authenticating". Several states share a text, so a text cannot be turned back
        // into a state.
        const Case cases[] = {
            {vantorel::CallStateNone, "None"},
            {vantorel::CallStatePreDialling, "Dialing"},
            {vantorel::CallStateDialling, "Dialing"},
            {vantorel::CallStateIncoming, "Incoming"},
            {vantorel::CallStateCallConnected, "Authenticating"},
            {vantorel::CallStateCallRunning, "Authenticating"},
            {vantorel::CallStateCallPausedByMe, "Paused"},
            {vantorel::CallStateCallPausedByRemote, "Paused"},
        };
        for (const Case& row : cases) {
            sdkCall->setParticipantCallState(people.ann, row.state);
            // The expected text is the failure message. For "Dialing", "Authenticating" and
            // "Paused" it fits two rows, so the message alone does not tell which state failed.
            QVERIFY2(call.getCallStatusText("ann@example.org") == row.text, row.text);
        }
        // Ended and failed people are no longer current: their id is nobody's.
        sdkCall->setParticipantCallState(people.ann, vantorel::CallStateCallEnded);
        QCOMPARE(call.getCallStatusText("ann@example.org"), QStringLiteral("None"));
        // Asked with the participant itself, the view still finds the state. Whoever needs the
        // text of an ended or failed person must therefore ask by participant, since the id gives
        // "None".
        QCOMPARE(call.getCallStatusText(people.ann), QStringLiteral("Ended"));
        sdkCall->setParticipantCallState(people.ann, vantorel::CallStateCallFailed);
        QCOMPARE(call.getCallStatusText(people.ann), QStringLiteral("Failed"));

        // The own user reads "You" whatever the SDK says; an id differing in case is nobody.
        QCOMPARE(call.getCallStatusText(people.me), QStringLiteral("You"));
        // Ann is made current again first. Were she still failed, the next line would read "None"
        // for that reason and prove nothing about upper and lower case.
        sdkCall->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        QCOMPARE(call.getCallStatusText("ANN@example.org"), QStringLiteral("None"));

        // The state table above never yields this text, so it is asked for directly. A number
        // without a text of its own, such as 42, gives "Unknown state" and not an empty string.
        QCOMPARE(CallStatus::text(CallStatus::WAITINGTOCALL), QStringLiteral("Waiting"));
        QCOMPARE(CallStatus::text(42), QStringLiteral("Unknown state"));
        // Has to exist before the conversion, whose log line it counts. An SDK state that is not
        // known becomes NONE with one info line.
        contactstest::QtLogLines log;
        QCOMPARE(Call::ConvertFromInternalStateEnum(vantorel::CallState(42)), CallStatus::NONE);
        QCOMPARE(log.count("info: Unknown call state"), 1);
    }

    // Walks Ann through the steps for a running call: no token reads "Authenticating", a token
    // alone still does, and token plus accepted certificate reads "Authenticated". Bob runs in the
    // same call to show that the answer is kept per person.
    void onlyAnAuthenticatedCallReadsAuthenticatedAndAnUnverifiedPeerSaysSo() {
        CallPeople people;
        const auto sdkCall = people.call({people.ann, people.bob});
        sdkCall->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        sdkCall->setParticipantCallState(people.bob, vantorel::CallStateCallRunning);
        Call call(sdkCall, people.directory.get(), nullptr);
        QCOMPARE(call.getCallStatusText("ann@example.org"), QStringLiteral("Authenticating"));

        sdkCall->setAuthenticationToken(people.ann, "4f2a");
        QCOMPARE(call.getCallStatusText("ann@example.org"), QStringLiteral("Authenticating"));
        // Authenticated once the server accepted the peer's certificate.
        sdkCall->setPeerCertificateAccepted(people.ann);
        QCOMPARE(call.getCallStatusText("ann@example.org"), QStringLiteral("Authenticated"));
        QCOMPARE(call.getCallState(people.ann), CallStatus::AUTHENTICATED);
        // A token without a certificate behind it proves nothing.
        sdkCall->setAuthenticationToken(people.bob, "9c1e");
        // Bob has a token just as Ann had, but being marked unverified decides: the state becomes
        // UNVERIFIED and not the "Authenticating" that a token alone gives.
        sdkCall->setPeerUnverified(people.bob);
        QCOMPARE(call.getCallStatusText("bob@example.org"), QStringLiteral("Not verified"));
        QCOMPARE(call.getCallState(people.bob), CallStatus::UNVERIFIED);
    }

    // The same three people are read twice, and only the conference settings change between the
    // reads. Outside a conference the lobby holds Ann and the user, with Bob in the call; in one,
    // the lobby holds Bob, with Ann and the user in the call.
    void rowsShowTheLobbyFirstThenThoseInTheCall() {
        CallPeople people;
        // Not a conference: Ann talks with the user, Bob is held.
        const auto sdkCall = people.call({people.bob, people.ann});
        sdkCall->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        sdkCall->setParticipantCallState(people.bob, vantorel::CallStateCallPausedByMe);
        Call call(sdkCall, people.directory.get(), nullptr);
        QList<Row> rows = rowsOf(call);
        // Two participants and the user give three rows, although the user was not passed to the
        // SDK call.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].name, QStringLiteral("Ann Lee"));
        QCOMPARE(rows[0].participantState, QStringLiteral("In lobby"));
        QCOMPARE(rows[0].status, QStringLiteral("Authenticating"));
        QCOMPARE(rows[1].name, QStringLiteral("Me Self"));
        QCOMPARE(rows[1].participantState, QStringLiteral("In lobby"));
        QCOMPARE(rows[1].status, QStringLiteral("You"));
        QCOMPARE(rows[2].name, QStringLiteral("Bob Ray"));
        QCOMPARE(rows[2].participantState, QStringLiteral("In call"));
        QCOMPARE(rows[2].status, QStringLiteral("Paused"));

        // In a conference the members and the user are in the call.
        sdkCall->setConference(true);
        // The call being a conference and a person being in it are set separately. Bob is left out
        // on purpose: that moves him from "In call" to "In lobby" while his state stays paused.
        sdkCall->setInConference(people.ann, true);
        rows = rowsOf(call);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].name, QStringLiteral("Bob Ray"));
        QCOMPARE(rows[0].participantState, QStringLiteral("In lobby"));
        QCOMPARE(rows[1].name, QStringLiteral("Ann Lee"));
        QCOMPARE(rows[1].participantState, QStringLiteral("In call"));
        QCOMPARE(rows[2].name, QStringLiteral("Me Self"));
        QCOMPARE(rows[2].participantState, QStringLiteral("In call"));
        // Every read makes new rows, children of the call.
        QVERIFY(call.participants().front() != call.participants().front());
        // A QObject deletes its children with itself, so the reader of the rows need not free
        // them, and must not use them once the call is gone.
        QCOMPARE(call.participants().front()->parent(), &call);
    }

    // The rows are fetched once, before the SDK call is replaced, and asked again afterwards. They
    // must pass each question on to the view, which answers from the SDK call it was last given.
    void aParticipantRowAnswersFromTheNewestCall() {
        CallPeople people;
        const auto sdkCall = people.call({people.ann});
        Call call(sdkCall, people.directory.get(), nullptr);
        CallContact* ann = nullptr;
        CallContact* me = nullptr;
        // Picked by id and not by position, because a row's place depends on who is in the lobby.
        for (CallContact* row : call.participants()) {
            (row->id() == "ann@example.org" ? ann : me) = row;
        }
        QVERIFY(ann && me);
        QCOMPARE(ann->secondsInCall(), 0);
        QVERIFY(!ann->isActive());
        QVERIFY(!ann->isHost());

        // A second SDK call over the same Ann. The older one never gets a running state, so an
        // active row below can only come from the newer one.
        const auto newer = people.call({people.ann});
        newer->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        // Set up before the replacement, since the lines that updateCallPtr writes are the ones
        // checked.
        contactstest::QtLogLines log;
        call.updateCallPtr(newer);
        // People are logged by id, never by name.
        QVERIFY(log.count(QStringLiteral("ann@example.org")) > 0);
        QCOMPARE(log.count(QStringLiteral("Ann")), 0);
        // Active depends on the call running, not on its authentication: Ann is active here
        // without a token and stays so once she has one.
        QVERIFY(ann->isActive());
        QCOMPARE(ann->getCallStatusText(), QStringLiteral("Authenticating"));
        newer->setAuthenticationToken(people.ann, "4f2a");
        newer->setPeerCertificateAccepted(people.ann);
        QVERIFY(ann->isActive());
        QCOMPARE(ann->getCallStatusText(), QStringLiteral("Authenticated"));
        // Token and certificate are still in place, yet the text goes from "Authenticated" to
        // "Paused": the pause is looked at before the authentication.
        newer->setParticipantCallState(people.ann, vantorel::CallStateCallPausedByRemote);
        QVERIFY(!ann->isActive());
        QCOMPARE(ann->getCallStatusText(), QStringLiteral("Paused"));
        // The own row is never active and hosts nothing here: the call has no host.
        newer->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        QVERIFY(!me->isActive());
        QVERIFY(!me->isHost());
        QCOMPARE(me->getCallStatusText(), QStringLiteral("You"));
    }

    void titlesJoinTheContactsScreenNames() {
        CallPeople people;
        // A call without participants is valid: its title is empty, it is neither incoming nor
        // video, and its one row is the user's own.
        Call nobody(std::make_shared<vantorel::Call>(people.sdk.engine), people.directory.get(), nullptr);
        QCOMPARE(nobody.callTitle(), QString());
        QVERIFY(!nobody.isIncomingCall());
        QVERIFY(!nobody.isVideo());
        QCOMPARE(nobody.participants().size(), 1);

        Call one(people.call({people.bob}), people.directory.get(), nullptr);
        QCOMPARE(one.callTitle(), QStringLiteral("Bob Ray"));
        Call two(people.call({people.bob, people.ann}), people.directory.get(), nullptr);
        // Bob was passed first but Ann is named first, so the order is not that of the SDK call.
        // The ids come in the same order as the names, and the user is in neither.
        QCOMPARE(two.callTitle(), QStringLiteral("Ann Lee, Bob Ray"));
        QCOMPARE(two.contactIds(), (QStringList{"ann@example.org", "bob@example.org"}));
        QCOMPARE(two.contactList()->getContacts().size(), 2);
    }

    // Each view is built once and the SDK call changed beneath it, so the button tests must work
    // out their answer anew at each question.
    void buttonsFollowTheCallsParticipants() {
        CallPeople people;
        const auto oneToOne = people.call({people.ann});
        oneToOne->setOutgoing(people.ann, true);
        oneToOne->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        Call single(oneToOne, people.directory.get(), nullptr);
        QVERIFY(single.canEndCall());
        QVERIFY(single.canAddNewParticipant());
        QVERIFY(!single.isMergeAllowed());
        // Of the states tried, only running lets a person be added. The state's number is the
        // failure message, as the loop has no text to show.
        for (const auto state : {vantorel::CallStateDialling, vantorel::CallStateIncoming,
                                 vantorel::CallStateCallConnected, vantorel::CallStateCallPausedByMe}) {
            oneToOne->setParticipantCallState(people.ann, state);
            QVERIFY2(!single.canAddNewParticipant(), qPrintable(QString::number(state)));
        }

        // Two people and no host: only the host may end such a call for everybody.
        const auto twoPeople = people.call({people.ann, people.bob});
        // Both legs were dialled by the user, which is still not enough to end the call for
        // everybody while it has no host.
        twoPeople->setOutgoing(people.ann, true);
        twoPeople->setOutgoing(people.bob, true);
        twoPeople->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        twoPeople->setParticipantCallState(people.bob, vantorel::CallStateCallPausedByMe);
        Call held(twoPeople, people.directory.get(), nullptr);
        QVERIFY(!held.canEndCall());
        // Ann runs, Bob is held: the two can be merged.
        QVERIFY(held.isMergeAllowed());
        QVERIFY(!held.isHostingActiveConference());

        // Hosted by the user with somebody held: ending would drop the held one.
        twoPeople->setHostedByMe(true);
        QVERIFY(held.isHostingActiveConference());
        QVERIFY(!held.canEndCall());
        twoPeople->setParticipantCallState(people.bob, vantorel::CallStateCallRunning);
        twoPeople->setConference(true);
        twoPeople->setInConference(people.ann, true);
        twoPeople->setInConference(people.bob, true);
        QVERIFY(!held.isHostingActiveConference());
        QVERIFY(held.canEndCall());
    }

    // getEndReasonText is static and takes the SDK call and the person, so no view is built.
    // Direction and reason are set in each round because all rows share one SDK call.
    void endReasonsReadByDirection() {
        CallPeople people;
        const auto sdkCall = people.call({people.ann});
        struct Case {
            vantorel::CallEndedReason reason;
            bool outgoing;
            const char* text;
        };
        // Only a missed call is listed for both directions, with a different text for each. The
        // other rows fix the text for the one direction given. A reason without a text of its own,
        // here NotEncrypted, reads "Unknown reason".
        const Case cases[] = {
            {vantorel::CallEndedReasonNormal, true, "Hung up"},
            {vantorel::CallEndedReasonCallRejected, true, "Rejected your call"},
            {vantorel::CallEndedReasonCallMissed, true, "Missed your call"},
            {vantorel::CallEndedReasonCallMissed, false, "Missed call"},
            {vantorel::CallEndedReasonBusy, true, "Busy"},
            {vantorel::CallEndedReasonError, true, "An error occured"},
            {vantorel::CallEndedReasonCalleeNotReached, true, "Contact is not reachable"},
            {vantorel::CallEndedReasonCallCancelled, false, "Call cancelled before it was established"},
            {vantorel::CallEndedReasonCallAcceptedElsewhere, false, "Call accepted on another device"},
            {vantorel::CallEndedReasonCallRejectedElsewhere, false, "Call rejected on another device"},
            {vantorel::CallEndedReasonNotEncrypted, true, "Unknown reason"},
        };
        for (const Case& row : cases) {
            sdkCall->setOutgoing(people.ann, row.outgoing);
            sdkCall->setCallEndedReason(people.ann, row.reason);
            QVERIFY2(Call::getEndReasonText(sdkCall, people.ann) == row.text, row.text);
        }
    }

    void deviceSwitchesAnnounceEveryChange() {
        CallPeople people;
        Call call(people.call({people.ann}), people.directory.get(), nullptr);
        QVERIFY(!call.videoEnabled());
        QVERIFY(call.micEnabled());
        QVERIFY(call.speakerEnabled());
        QSignalSpy changed(&call, &Call::DeviceEnabledOrDisabled);
        // The microphone is already on, and the signal still comes: three setter calls give three
        // signals, whether or not the value changes. A slot that calls a setter again would
        // therefore loop.
        call.setMicEnabled(true);
        call.setSpeakerEnabled(false);
        call.setVideoEnabled(true);
        QCOMPARE(changed.count(), 3);
        QVERIFY(!call.speakerEnabled());
        QVERIFY(call.videoEnabled());
    }

    void aCallWhoseEngineHasGoneIsAnsweredWithoutThrowing() {
        CallPeople people;
        // The empty weak pointer stands for an engine that no longer exists. States and the host
        // flag can still be set on such an SDK call; what needs the engine fails.
        const auto old = std::make_shared<vantorel::Call>(std::vector<ParticipantPtr>{people.ann, people.bob},
                                                          std::weak_ptr<vantorel::MessengerImpl>());
        old->setParticipantCallState(people.ann, vantorel::CallStateCallRunning);
        old->setParticipantCallState(people.bob, vantorel::CallStateCallRunning);
        old->setHostedByMe(true);
        Call call(old, people.directory.get(), nullptr);
        // Created after the view, so that only the questions and actions below are counted.
        contactstest::QtLogLines log;

        // The failed lookup is answered with null and a warning, so a caller cannot tell from the
        // result alone whether there is no host or no engine.
        QCOMPARE(call.conferenceHost(), nullptr);
        QVERIFY(!call.canEndCall());
        call.hangUp("ann@example.org");
        call.endCall();
        call.hangupPrimaryAndResumeSecondary();
        // The five calls above leave six warnings: three for the host, two for hanging up, one for
        // resuming. The numbers depend on how often the view asks the SDK, so an extra host lookup
        // inside it changes them.
        QCOMPARE(log.count("warning: getConferenceHost failed: Old Call object used"), 3);
        QCOMPARE(log.count("warning: doHangup failed: Old Call object used"), 2);
        QCOMPARE(log.count("warning: Resuming secondary call failed: Old Call object used"), 1);
    }
};

TAVIMO_TEST_CLASS(CallTest);

#include "CallTest.moc"
