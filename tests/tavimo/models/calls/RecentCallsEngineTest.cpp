// The recents over real engines: two users, each enrolled at a stand-in of their own and
// registered at the local registrar, call each other; the caller's recent calls are filled and
// updated from its engine's call history as the contact service does it.

#include "EngineFixture.h"
#include "RegisteredSipDevices.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallHistory.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/CallHistoryModel.h"
#include "tavimo/models/calls/CallListSortFilterProxyModel.h"
#include "tavimo/models/calls/RecentList.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace test = vantorel::test;
using Model = CallHistoryModel;

// The contact service loads this many calls when it starts.
constexpr int kLoadedCalls = 100;
// How long each call runs once answered, so that its duration is more than the set-up.
constexpr qint64 kTalkMilliseconds = 1'500;

const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-engine-password"},
                                                {"bob", "bob-engine-password"}};

// The first call the device was told about that is not among the known ones.
std::shared_ptr<vantorel::Call> newCall(test::SipDevice& device, const std::vector<std::string>& known) {
    std::shared_ptr<vantorel::Call> found;
    test::eventually([&] {
        std::vector<std::shared_ptr<vantorel::Call>> told;
        for (const auto& update : device.events().of<vantorel::CallResp>()) {
            told.push_back(update->getCall());
        }
        for (const auto& incoming : device.events().of<vantorel::IncomingCall>()) {
            told.push_back(incoming->getCall());
        }
        const auto unknown = std::find_if(told.begin(), told.end(), [&known](const auto& call) {
            return call && std::find(known.begin(), known.end(), call->getId()) == known.end();
        });
        found = unknown == told.end() ? nullptr : *unknown;
        return found != nullptr;
    });
    return found;
}

bool reaches(const std::shared_ptr<vantorel::Call>& call, vantorel::CallState state) {
    return test::eventually([&] {
        const auto legs = call->getParticipants(true);
        return !legs.empty() && call->getParticipantCallState(legs.front()) == state;
    });
}

// How many of the device's call responses told it that the call had ended.
qsizetype endedResponses(test::SipDevice& device, const std::string& callId) {
    const auto responses = device.events().of<vantorel::CallResp>();
    return std::count_if(responses.begin(), responses.end(), [&callId](const auto& response) {
        const auto call = response->getCall();
        return call && call->getId() == callId && call->isEnded();
    });
}

} // namespace

class RecentCallsEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const std::string failed = sip_.start(kUsers, {.groupChat = false});
        QVERIFY2(failed.empty(), failed.c_str());
    }
    void cleanupTestCase() { sip_.stop(); }

    void twoCallsAppearNewestFirstWithTheirDirectionAndDuration() {
        test::SipDevice& alice = sip_[0];
        test::SipDevice& bob = sip_[1];
        RecentList recents;
        // As the contact service fills its list when it starts.
        for (const auto& entry : historyOf(alice, kLoadedCalls)) {
            recents.appendItem(entry);
        }
        Model model;
        model.setList(&recents);
        CallListSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setFilterRole(Model::NameRole);
        proxy.setSortRole(Model::StartRole);
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        const auto first = callAnsweredAndHungUp(alice, bob);
        QCOMPARE(first.size(), 2u);
        recordEndedCall(alice, first[0], recents);
        const auto second = callAnsweredAndHungUp(bob, alice);
        QCOMPARE(second.size(), 2u);
        recordEndedCall(alice, second[1], recents);

        // One row per call, however many ended responses each call brought.
        QCOMPARE(model.rowCount(), 2);
        const QString bobsId = QString::fromStdString(participantOf(alice, "bob")->getId());
        struct Expected {
            bool outgoing;
        };
        // The call Bob made is the newest: incoming for Alice; hers to him before it.
        const Expected expected[] = {{false}, {true}};
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = proxy.index(row, 0);
            QCOMPARE(index.data(Model::NameRole).toString(), QStringLiteral("Bob Tester"));
            QCOMPARE(index.data(Model::ContactIdRole).toString(), bobsId);
            QCOMPARE(index.data(Model::CallDirectionRole).toBool(), expected[row].outgoing);
            QCOMPARE(index.data(Model::NormalCallRole).toBool(), true);
            QCOMPARE(index.data(Model::GroupCallRole).toBool(), false);
            const qulonglong start = index.data(Model::StartRole).toULongLong();
            const qulonglong end = index.data(Model::EndRole).toULongLong();
            const QVariant duration = index.data(Model::DurationRole);
            QVERIFY(start > 0);
            QCOMPARE(duration.typeId(), QMetaType::ULongLong);
            QCOMPARE(duration.toULongLong(), end - start);
            QVERIFY2(duration.toULongLong() >= qulonglong(kTalkMilliseconds),
                     qPrintable(duration.toString()));
        }
        QVERIFY(proxy.index(0, 0).data(Model::StartRole).toULongLong() >
                proxy.index(1, 0).data(Model::StartRole).toULongLong());
        QCOMPARE(proxy.mapToSource(proxy.index(0, 0)).row(), 0);

        // A new start of the program loads the same calls in the same order.
        RecentList reloaded;
        for (const auto& entry : historyOf(alice, kLoadedCalls)) {
            reloaded.appendItem(entry);
        }
        Model reloadedModel;
        reloadedModel.setList(&reloaded);
        QCOMPARE(reloadedModel.rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            for (const int role :
                 {int(Model::StartRole), int(Model::EndRole), int(Model::CallDirectionRole)}) {
                QCOMPARE(reloadedModel.index(row).data(role), proxy.index(row, 0).data(role));
            }
        }
    }

private:
    static std::vector<std::shared_ptr<vantorel::CallHistoryEntry>> historyOf(test::SipDevice& device,
                                                                              int count) {
        const auto history = device.messenger->getCallHistory(count);
        return history ? history->getEntries() : std::vector<std::shared_ptr<vantorel::CallHistoryEntry>>{};
    }

    std::shared_ptr<vantorel::Participant> participantOf(test::SipDevice& device,
                                                         const std::string& user) const {
        return device.messenger->getParticipantFromUserId(sip_.address(user));
    }

    // The caller dials, the callee answers, they talk, the caller hangs up; the ids of the
    // caller's and the callee's calls, none when the call did not go so.
    std::vector<std::string> callAnsweredAndHungUp(test::SipDevice& caller, test::SipDevice& callee) {
        const auto calleeForCaller = participantOf(caller, callee.user());
        if (!calleeForCaller) {
            qWarning() << "no participant for" << callee.user().c_str();
            return {};
        }
        caller.messenger->doCall(calleeForCaller, false);
        const auto callersCall = newCall(caller, known_);
        const auto calleesCall = newCall(callee, known_);
        if (!callersCall || !calleesCall) {
            qWarning() << "the call did not reach both" << sip_.registrar().output().c_str();
            return {};
        }
        callee.messenger->doAnswer(calleesCall, false);
        if (!reaches(callersCall, vantorel::CallStateCallRunning) ||
            !reaches(calleesCall, vantorel::CallStateCallRunning)) {
            qWarning() << "the call was not answered";
            return {};
        }
        QElapsedTimer talking;
        talking.start();
        test::eventually([&talking] { return talking.elapsed() >= kTalkMilliseconds; });
        caller.messenger->doHangup(callersCall, nullptr);
        if (!reaches(callersCall, vantorel::CallStateCallEnded) ||
            !reaches(calleesCall, vantorel::CallStateCallEnded)) {
            qWarning() << "the call did not end";
            return {};
        }
        known_.push_back(callersCall->getId());
        known_.push_back(calleesCall->getId());
        return {callersCall->getId(), calleesCall->getId()};
    }

    // As the contact service answers each ended call response: the newest call of the history
    // goes in front of the recent calls (once the engine has stored the call's end).
    static void recordEndedCall(test::SipDevice& device, const std::string& callId, RecentList& recents) {
        QVERIFY(test::eventually([&] { return endedResponses(device, callId) > 0; }));
        std::shared_ptr<vantorel::CallHistoryEntry> newest;
        QVERIFY(test::eventually([&] {
            const auto history = historyOf(device, 1);
            newest = history.empty() ? nullptr : history.front();
            return newest && newest->getCallId() == callId && newest->getEndTime() != 0;
        }));
        for (qsizetype i = 0; i < endedResponses(device, callId); ++i) {
            recents.prependItem(newest);
        }
    }

    RegisteredSipDevices sip_;
    std::vector<std::string> known_;
};

TAVIMO_TEST_CLASS(RecentCallsEngineTest);

#include "RecentCallsEngineTest.moc"
