// The contact service's recent calls over real engines: two users, each enrolled at a stand-in
// of their own and registered at the local registrar, call each other. Alice runs the desktop
// messenger with the contact service, as the program does; Bob runs a plain engine.

#include "EngineFixture.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Request.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/models/calls/CallHistoryList.h"
#include "tavimo/models/calls/CallHistoryListType.h"
#include "tavimo/models/calls/CallHistoryModel.h"
#include "tavimo/models/calls/CallListSortFilterProxyModel.h"
#include "tavimo/models/calls/RecentList.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/services/ContactService.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace test = vantorel::test;
using Model = CallHistoryModel;
using CallPtr = std::shared_ptr<vantorel::Call>;

constexpr int kEnrolmentDone = 10;
constexpr int kTimeoutMilliseconds = 30'000;
// How long each call runs once answered, so that its duration is more than the set-up.
constexpr qint64 kTalkMilliseconds = 1'500;

const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-engine-password"},
                                                {"bob", "bob-engine-password"}};

// Waits while the GUI thread runs its events, so that the service's queued slots run.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kTimeoutMilliseconds);
}

// One side of a call: its messenger, the user it is enrolled as and the calls it was told
// about so far.
struct Party {
    vantorel::Messenger& messenger;
    std::string user;
    std::function<std::vector<CallPtr>()> toldCalls;
};

// The first call the party was told about that is not among the known ones.
CallPtr newCall(const Party& party, const std::vector<std::string>& known) {
    CallPtr found;
    waitFor([&] {
        const auto told = party.toldCalls();
        const auto unknown = std::find_if(told.begin(), told.end(), [&known](const auto& call) {
            return call && std::find(known.begin(), known.end(), call->getId()) == known.end();
        });
        found = unknown == told.end() ? nullptr : *unknown;
        return found != nullptr;
    });
    return found;
}

bool reaches(const CallPtr& call, vantorel::CallState state) {
    return waitFor([&] {
        const auto legs = call->getParticipants(true);
        return !legs.empty() && call->getParticipantCallState(legs.front()) == state;
    });
}

} // namespace

class ContactServiceRecentsEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registrar_ = std::make_unique<sipregistrar::SipRegistrar>(
            kUsers, sipregistrar::SipRegistrar::Options{.chatFocus = false, .namedDomain = true});
        for (const auto& user : kUsers) {
            devices_.push_back(std::make_unique<test::SipDevice>(*registrar_, user.name, user.password,
                                                                 user.name.substr(0, 1)));
        }
        const std::vector<int> states = devices_[1]->startAndEnrol();
        QVERIFY2(!states.empty() && states.back() == kEnrolmentDone, "bob");
        QVERIFY2(enrolDesktopMessenger(*devices_[0]), registrar_->output().c_str());
        QVERIFY2(waitFor([this] { return devices_[1]->isConnected(); }), registrar_->output().c_str());
        cache_ = std::make_unique<ContactCache>(desktop_.get());
    }
    void cleanupTestCase() {
        cache_.reset();
        if (desktop_) {
            desktop_->stop();
        }
        desktop_.reset();
        devices_.clear();
        registrar_.reset();
    }

    void endedCallsGoInFrontOfTheRecentsNewestFirstOneRowEach() {
        Party alice{*desktop_, "alice", [this] { return aliceCalls_; }};
        test::SipDevice& bobsDevice = *devices_[1];
        Party bob{*bobsDevice.messenger, "bob", [&bobsDevice] {
                      std::vector<CallPtr> told;
                      for (const auto& update : bobsDevice.events().of<vantorel::CallResp>()) {
                          told.push_back(update->getCall());
                      }
                      for (const auto& incoming : bobsDevice.events().of<vantorel::IncomingCall>()) {
                          told.push_back(incoming->getCall());
                      }
                      return told;
                  }};
        ContactService service(cache_.get(), desktop_.get(), nullptr);
        Model model;
        model.setList(service.callHistory());
        CallListSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        const auto first = callAnsweredAndHungUp(alice, bob);
        QCOMPARE(first.size(), 2u);
        QVERIFY(waitFor([&] { return frontCallIs(service, first[0], 1); }));
        const auto second = callAnsweredAndHungUp(bob, alice);
        QCOMPARE(second.size(), 2u);
        QVERIFY(waitFor([&] { return frontCallIs(service, second[1], 2); }));

        // The ended responses of a call that come again keep its one row.
        QVERIFY(lastEnded_);
        emit desktop_->CallResponse(lastEnded_);
        emit desktop_->CallResponse(lastEnded_);
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents();
        QVERIFY(frontCallIs(service, second[1], 2));
        QCOMPARE(model.rowCount(), 2);

        const auto bobForAlice = desktop_->getParticipantFromUserId(userId("bob"));
        QVERIFY(bobForAlice);
        const QString bobsId = QString::fromStdString(bobForAlice->getId());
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
            QVERIFY2(duration.toULongLong() >= qulonglong(kTalkMilliseconds), qPrintable(duration.toString()));
        }
        QVERIFY(proxy.index(0, 0).data(Model::StartRole).toULongLong() >
                proxy.index(1, 0).data(Model::StartRole).toULongLong());
        QCOMPARE(proxy.mapToSource(proxy.index(0, 0)).row(), 0);

        // A new start of the program loads the same calls in the same order.
        ContactService restarted(cache_.get(), desktop_.get(), nullptr);
        Model reloaded;
        reloaded.setList(restarted.callHistory());
        QCOMPARE(reloaded.rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            for (const int role : {int(Model::StartRole), int(Model::EndRole), int(Model::CallDirectionRole)}) {
                QCOMPARE(reloaded.index(row).data(role), proxy.index(row, 0).data(role));
            }
        }

        // Bob's page lists both calls under a day's header; an unknown contact has none. The
        // phone book holds Alice's engine's own record of Bob.
        emit service.ContactsUpdated(std::make_shared<vantorel::GetUsersInPhonebookResp>(
            std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::PHONEBOOK), std::vector{bobForAlice}));
        emit service.ConferenceDomainsUpdated(std::make_shared<vantorel::GetConferenceDomainsResp>(
            std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::PHONEBOOK),
            std::vector<std::shared_ptr<vantorel::ConferenceDomain>>{}));
        QVERIFY(waitFor([&] { return service.getParticipant(bobsId) != nullptr; }));
        const std::unique_ptr<CallHistoryList> bobsCalls(service.getCallHistory(bobsId, 100));
        QVERIFY(bobsCalls);
        const auto rows = bobsCalls->items();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.front()->type(), QStringLiteral("header"));
        QCOMPARE(std::count_if(rows.begin(), rows.end(),
                               [](const CallHistoryListType* row) { return row->type() == QStringLiteral("call"); }),
                 2);
        QVERIFY(!service.getCallHistory(QString::fromStdString(userId("nobody")), 100));
    }

private:
    // Alice as the program runs her: the desktop messenger, with a SIP transport of its own,
    // over her device's folders (in place of the fixture's engine, which holds the folders'
    // lock while it lives), enrolled at her stand-in.
    bool enrolDesktopMessenger(test::SipDevice& device) {
        device.messenger.reset();
        MessengerPaths paths;
        paths.storageDir = device.folders.storage.path();
        paths.tempDir = device.folders.temp.path();
        paths.caFile = orgserver::TestPki::instance().file("ca.pem");
        const auto transport =
            std::make_shared<test::NamedRegistrarTransport>(sipFolder_.path().toStdString(), *registrar_);
        desktop_ = std::make_unique<DesktopMessenger>(paths, MessengerComponents{transport, device.folders.keyStore()});
        connect(desktop_.get(), &DesktopMessenger::RegistrationEvent, this,
                [this](const vantorel::RegistrationEventPtr& event) {
                    registered_ = registered_ || event->getState() == vantorel::RegistrationStatusOnline;
                });
        connect(desktop_.get(), &DesktopMessenger::CallResponse, this, [this](const vantorel::CallRespPtr& response) {
            aliceCalls_.push_back(response->getCall());
            if (response->getCall() && response->getCall()->isEnded()) {
                lastEnded_ = response;
            }
        });
        connect(desktop_.get(), &DesktopMessenger::IncomingCall, this,
                [this](const vantorel::IncomingCallPtr& incoming) { aliceCalls_.push_back(incoming->getCall()); });
        desktop_->start();
        desktop_->doProvisioning(
            device.enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=inv-" + device.user(),
            [](const vantorel::EventPtr&) {});
        return waitFor([this] { return desktop_->isDatabaseOpen() && registered_; });
    }

    // The user's id in the phone book: the registrar's domain is "vrmq." followed by the
    // account's domain.
    std::string userId(const std::string& user) const {
        return user + "@" + registrar_->domain().substr(std::string("vrmq.").size());
    }

    // Whether the service's recents hold count calls, the newest the call with the id, its
    // end stored.
    static bool frontCallIs(const ContactService& service, const std::string& callId, qsizetype count) {
        const auto items = service.callHistory()->items();
        return items.size() == count && items.front()->getCallId() == callId && items.front()->getEndTime() != 0;
    }

    // The caller dials, the callee answers, they talk, the caller hangs up; the ids of the
    // caller's and the callee's calls, none when the call did not go so.
    std::vector<std::string> callAnsweredAndHungUp(const Party& caller, const Party& callee) {
        const auto calleeForCaller = caller.messenger.getParticipantFromUserId(userId(callee.user));
        if (!calleeForCaller) {
            qWarning() << "no participant for" << callee.user.c_str();
            return {};
        }
        caller.messenger.doCall(calleeForCaller, false);
        const auto callersCall = newCall(caller, known_);
        const auto calleesCall = newCall(callee, known_);
        if (!callersCall || !calleesCall) {
            qWarning() << "the call did not reach both" << registrar_->output().c_str();
            return {};
        }
        callee.messenger.doAnswer(calleesCall, false);
        if (!reaches(callersCall, vantorel::CallStateCallRunning) ||
            !reaches(calleesCall, vantorel::CallStateCallRunning)) {
            qWarning() << "the call was not answered";
            return {};
        }
        QElapsedTimer talking;
        talking.start();
        waitFor([&talking] { return talking.elapsed() >= kTalkMilliseconds; });
        caller.messenger.doHangup(callersCall, nullptr);
        if (!reaches(callersCall, vantorel::CallStateCallEnded) ||
            !reaches(calleesCall, vantorel::CallStateCallEnded)) {
            qWarning() << "the call did not end";
            return {};
        }
        known_.push_back(callersCall->getId());
        known_.push_back(calleesCall->getId());
        return {callersCall->getId(), calleesCall->getId()};
    }

    std::unique_ptr<sipregistrar::SipRegistrar> registrar_;
    std::vector<std::unique_ptr<test::SipDevice>> devices_;
    QTemporaryDir sipFolder_;
    std::unique_ptr<DesktopMessenger> desktop_;
    std::unique_ptr<ContactCache> cache_;
    bool registered_ = false;
    std::vector<CallPtr> aliceCalls_;
    vantorel::CallRespPtr lastEnded_;
    std::vector<std::string> known_;
};

TAVIMO_TEST_CLASS(ContactServiceRecentsEngineTest);

#include "ContactServiceRecentsEngineTest.moc"
