// The demo organisation of the run command answers calls to its conferences: Alice's engine,
// enrolled with her invitation, finds the organisation's conference domain, calls the
// conference "standup" there, and the call is answered and runs until she hangs up.

#include "DemoDevice.h"
#include "DemoOrganisation.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
using CallPtr = std::shared_ptr<vantorel::Call>;

// A call's set-up crosses the registrar and both SIP stacks, media encryption included.
constexpr int kOverSipMilliseconds = 60'000;
// How long the answered call must keep running.
constexpr qint64 kTalkMilliseconds = 3'000;

// The domains of the engine's answer, kept by its thread for the test's. Not the answer
// itself: it holds the request, whose callback holds this.
struct Answer {
    std::mutex mutex;
    bool arrived = false;
    std::vector<std::string> domains;
};

// The conference domains the engine names; empty when it gave none in time.
std::vector<std::string> conferenceDomains(vantorel::Messenger& engine) {
    const auto answer = std::make_shared<Answer>();
    engine.getConferenceDomains([answer](const vantorel::EventPtr& event) {
        const auto domains = std::dynamic_pointer_cast<vantorel::GetConferenceDomainsResp>(event);
        const std::lock_guard lock(answer->mutex);
        for (const auto& domain : domains ? domains->getDomains() : decltype(domains->getDomains()){}) {
            answer->domains.push_back(domain->getDomain());
        }
        answer->arrived = true;
    });
    const bool arrived = QTest::qWaitFor(
        [&answer] {
            const std::lock_guard lock(answer->mutex);
            return answer->arrived;
        },
        kOverSipMilliseconds);
    const std::lock_guard lock(answer->mutex);
    return arrived ? answer->domains : std::vector<std::string>{};
}

// The first call the device was told of; null while none.
CallPtr toldCall(const DemoDevice& device) {
    const auto updates = device.events().of<vantorel::CallResp>();
    return updates.empty() ? nullptr : updates.front()->getCall();
}

vantorel::CallState stateOf(const CallPtr& call) {
    const auto legs = call->getParticipants(true);
    return legs.empty() ? vantorel::CallStateCallEnded : call->getParticipantCallState(legs.front());
}
} // namespace

class DemoConferenceTest : public QObject {
    Q_OBJECT
private slots:
    void aCallToTheStandupIsAnsweredAndRunsUntilHungUp() {
        DemoOrganisation organisation;
        const QString failed = organisation.start({QStringLiteral("alice")});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        DemoDevice alice(organisation, "alice");
        QVERIFY2(alice.enrol(organisation.invitation(QStringLiteral("alice"))),
                 "Alice's device did not enrol and register");

        const std::vector<std::string> domains = conferenceDomains(alice.app());
        QCOMPARE(domains.size(), std::size_t{1});
        QVERIFY(domains.front().starts_with("conference."));
        const auto standup = alice.app().getConferenceEndpointParticipant("sip:standup@" + domains.front(),
                                                                          "standup", domains.front());
        QVERIFY(standup);
        alice.app().doCall(standup, false);
        CallPtr call;
        QTRY_VERIFY_WITH_TIMEOUT((call = toldCall(alice)) != nullptr, kOverSipMilliseconds);
        QTRY_VERIFY2_WITH_TIMEOUT(
            stateOf(call) == vantorel::CallStateCallRunning,
            qPrintable("the conference did not answer; the organisation's log:\n" + organisation.log()),
            kOverSipMilliseconds);

        // It stays up while Alice is in it, and ends when she hangs up.
        QElapsedTimer talking;
        talking.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return stateOf(call) != vantorel::CallStateCallRunning ||
                       talking.elapsed() >= kTalkMilliseconds;
            },
            kOverSipMilliseconds));
        QCOMPARE(stateOf(call), vantorel::CallStateCallRunning);
        alice.app().doHangup(call, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(call), vantorel::CallStateCallEnded, kOverSipMilliseconds);
    }
};

TAVIMO_TEST_CLASS(DemoConferenceTest);

#include "DemoConferenceTest.moc"
