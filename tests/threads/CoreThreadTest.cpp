#include "threads/CoreThread.h"

#include "Handles.h"
#include "LogLines.h"
#include "RecordingSenders.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/CommonHeaderType.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/PushToken.h"
#include "communication-sdk/RequestNotHandledResp.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/linphoneMutex.h"
#include "misc/log.h"
#include "threads/DeepSleepTracker.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using test::eventually;

class CoreThreadTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        test::journalSleepStates(*tracker, sleepStates);
        locator->add(tracker);
        locator->add<SystemStateHandler>(systemState);
        // A request that each test can use to wait until everything posted before it is handled.
        router->registerHandler(CommonHeaderType::POLL,
                                [this](const RequestPtr& request) { journal.add("drained " + request->getRequestId()); });
        core = std::make_shared<CoreThread>(transport, "-c", router);
        core->setServiceLocator(locator);
        core->setCallHandler(callHandler);
        core->setChatHandler(chatHandler);
        core->setMessengerImpl(engine);
    }

    void TearDown() override {
        core->stop();
        core.reset();
    }

    // Registers a handler that notes the request's type and the thread it ran on.
    void noteHandler(CommonHeaderType type, const std::string& label) {
        router->registerHandler(type, [this, label](const RequestPtr&) { journal.add(label + " on " + getThreadName()); });
    }

    RequestPtr post(CommonHeaderType type) {
        auto request = std::make_shared<Request>(type);
        core->sendRequest(request);
        return request;
    }

    // Waits until every request posted so far has been handled.
    void drain() {
        const RequestPtr marker = post(CommonHeaderType::POLL);
        ASSERT_TRUE(journal.waitFor("drained " + marker->getRequestId()));
    }

    test::Journal journal;
    test::Journal sleepStates;
    test::Journal tasks;
    std::shared_ptr<test::TestEngine> engine = std::make_shared<test::TestEngine>(journal);
    std::shared_ptr<test::TestTransport> transport = std::make_shared<test::TestTransport>();
    std::shared_ptr<SystemStateHandler> systemState = std::make_shared<SystemStateHandler>();
    std::shared_ptr<test::TestCallHandler> callHandler = std::make_shared<test::TestCallHandler>();
    std::shared_ptr<test::TestChatHandler> chatHandler = std::make_shared<test::TestChatHandler>();
    std::shared_ptr<DeepSleepTracker> tracker = std::make_shared<DeepSleepTracker>();
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<CoreThread> core;
};

TEST_F(CoreThreadTest, HandsARequestToEveryRouterHandlerInOrderAndThenToItsOwnCase) {
    noteHandler(CommonHeaderType::ADD_ON, "first");
    noteHandler(CommonHeaderType::ADD_ON, "second");
    core->start();
    const RequestPtr request = post(CommonHeaderType::ADD_ON);
    ASSERT_TRUE(journal.waitForSize(3));
    const std::vector<std::string> expected = {"first on Core-c", "second on Core-c",
                                               "engine add-on " + request->getRequestId()};
    EXPECT_EQ(journal.entries(), expected);
    EXPECT_TRUE(log.mentions("Found 2 handlers for Request: ADD_ON"));
    EXPECT_FALSE(log.mentions("Unknown request type"));
}

TEST_F(CoreThreadTest, ReportsAnUnknownTypeOnlyWhenNothingHandlesIt) {
    noteHandler(CommonHeaderType::GET_TEAMS, "teams");
    core->start();
    post(CommonHeaderType::GET_TEAMS);
    post(CommonHeaderType::GET_FAVORITES);
    drain();
    EXPECT_TRUE(log.mentions("Found handler for Request: GET_TEAMS"));
    EXPECT_FALSE(log.mentions("Unknown request type Request: GET_TEAMS"));
    EXPECT_TRUE(log.mentionsAtLevel(0, "Unknown request type Request: GET_FAVORITES"));
}

TEST_F(CoreThreadTest, OwnCasesNeedNoRouterHandler) {
    core->start();
    core->sendRequest(std::make_shared<NetworkConnectivityUpdateReq>(true, true));
    core->sendRequest(std::make_shared<SetBackgroundModeReq>(true));
    core->sendRequest(std::make_shared<ActivateReq>(ActivateReason::IncomingCall));
    drain();
    EXPECT_TRUE(log.mentions("CoreThread received request: NetworkConnectivityUpdateReq"));
    EXPECT_TRUE(log.mentions("CoreThread received request: SetBackgroundModeReq"));
    EXPECT_TRUE(log.mentions("CoreThread received request: ActivateReq"));
    EXPECT_FALSE(log.mentions("Found handler for NetworkConnectivityUpdateReq"));
    EXPECT_FALSE(log.mentions("Unknown request type"));
}

TEST_F(CoreThreadTest, RequestPostedFromTheCoreThreadIsHandledAtOnce) {
    router->registerHandler(CommonHeaderType::CALL, [this](const RequestPtr&) {
        journal.add("outer begins");
        core->sendRequest(std::make_shared<Request>(CommonHeaderType::ANSWER));
        journal.add("outer ends");
    });
    noteHandler(CommonHeaderType::ANSWER, "inner");
    core->start();
    post(CommonHeaderType::CALL);
    ASSERT_TRUE(journal.waitForSize(3));
    const std::vector<std::string> expected = {"outer begins", "inner on Core-c", "outer ends"};
    EXPECT_EQ(journal.entries(), expected);
    EXPECT_TRUE(log.mentions("Handling request directly: Request: ANSWER"));
}

TEST_F(CoreThreadTest, RequestPostedFromAnotherEnginesCoreThreadIsQueued) {
    test::Journal otherJournal;
    auto otherRouter = std::make_shared<RequestRouter>();
    otherRouter->registerHandler(CommonHeaderType::ANSWER,
                                 [&](const RequestPtr&) { otherJournal.add("answer on " + getThreadName()); });
    auto other = std::make_shared<CoreThread>(std::make_shared<test::TestTransport>(), "-other", otherRouter);
    other->setMessengerImpl(std::make_shared<test::TestEngine>(otherJournal));
    other->start();

    router->registerHandler(CommonHeaderType::CALL, [&](const RequestPtr&) {
        other->sendRequest(std::make_shared<Request>(CommonHeaderType::ANSWER));
    });
    core->start();
    post(CommonHeaderType::CALL);

    EXPECT_TRUE(otherJournal.waitFor("answer on Core-other"));
    EXPECT_FALSE(log.mentions("Handling request directly"));
    // The poster may still be inside other's sendRequest, waking its loop after the
    // answer: it stops first, so that other is not destroyed under it.
    core->stop();
    other->stop();
}

TEST_F(CoreThreadTest, RequestsBeforeStartAreDropped) {
    noteHandler(CommonHeaderType::GET_TEAMS, "teams");
    post(CommonHeaderType::GET_TEAMS);
    core->start();
    drain();
    EXPECT_FALSE(journal.has("teams on Core-c"));
}

TEST_F(CoreThreadTest, RequestsQueuedAtStopAndPostedAfterItAreNeverHandled) {
    test::Gate release;
    router->registerHandler(CommonHeaderType::CALL, [&](const RequestPtr&) {
        journal.add("call");
        release.wait();
    });
    noteHandler(CommonHeaderType::GET_TEAMS, "teams");
    core->start();
    post(CommonHeaderType::CALL);
    ASSERT_TRUE(journal.waitFor("call"));
    post(CommonHeaderType::GET_TEAMS);

    std::thread stopper([this] { core->stop(); });
    // The stop flag is set in the same locked step that writes this line.
    EXPECT_TRUE(log.waitForMention("CoreThread::stop 1"));
    log.clear();
    post(CommonHeaderType::GET_TEAMS);
    release.open();
    stopper.join();

    EXPECT_EQ(journal.entries(), std::vector<std::string>{"call"});
    EXPECT_FALSE(log.mentions("Sending req to CoreThread")) << "a post after stop is dropped without a log line";
    EXPECT_TRUE(log.mentions("CoreThread::stop 2"));
}

TEST_F(CoreThreadTest, APostAfterStopFromAFreshThreadIsDropped) {
    noteHandler(CommonHeaderType::GET_TEAMS, "teams");
    core->start();
    drain();
    core->stop();
    log.clear();
    // The C library hands a new thread the id of one that has ended, often the core
    // thread's own; a few posters make that all but certain.
    for (int i = 0; i < 3; ++i) {
        std::thread poster([this] { post(CommonHeaderType::GET_TEAMS); });
        poster.join();
    }
    for (const auto& entry : journal.entries()) {
        EXPECT_NE(entry.rfind("teams", 0), 0u) << entry;
    }
    EXPECT_FALSE(log.mentions("Handling request directly"));
    EXPECT_FALSE(log.mentions("received request"));
}

TEST_F(CoreThreadTest, AHandlerMayRegisterAnotherForTheTypeBeingDispatched) {
    router->registerHandler(CommonHeaderType::CALL, [this](const RequestPtr&) {
        journal.add("registering");
        noteHandler(CommonHeaderType::CALL, "late");
    });
    core->start();
    post(CommonHeaderType::CALL);
    drain();
    // The dispatch works on the handlers that were there when it began.
    EXPECT_EQ(journal.entries().front(), "registering");
    EXPECT_EQ(journal.entries().size(), 2u);

    journal.clear();
    post(CommonHeaderType::CALL);
    drain();
    EXPECT_EQ(journal.entries().at(1), "late on Core-c");
}

TEST_F(CoreThreadTest, ConcurrentStopsStopTheThreadOnce) {
    core->start();
    drain();
    // Holds the first stop inside its first step, where a second stop could still
    // believe that the thread runs.
    test::Gate release;
    std::atomic<bool> held = false;
    const test::LineCallback holdFirstStop([&](const char* line) {
        if (std::string_view(line).ends_with("CoreThread::stop 1") && !held.exchange(true)) {
            journal.add("first stop held");
            release.wait();
        }
    });
    std::thread first([this] { core->stop(); });
    ASSERT_TRUE(journal.waitFor("first stop held"));
    std::thread second([this] { core->stop(); });
    // Time for the second stop to get as far as it can while the first is held.
    std::this_thread::sleep_for(100ms);
    release.open();
    first.join();
    second.join();
    EXPECT_EQ(log.countMentions("CoreThread::stop 1"), 1u);
    EXPECT_EQ(log.countMentions("CoreThread::stop 2"), 1u);
    EXPECT_EQ(transport->shutdowns, 1);
}

TEST_F(CoreThreadTest, ADatabaseSetWhileTheThreadStopsIsNotKept) {
    test::Gate release;
    callHandler->onSetDatabase = [&] {
        journal.add("call handler given a database");
        release.wait();
    };
    core->start();
    drain();
    const auto database = test::handle<Database>();
    std::thread opener([&] { core->setDatabase(database); });
    ASSERT_TRUE(journal.waitFor("call handler given a database"));
    core->stop();
    release.open();
    opener.join();
    callHandler->setDatabase(nullptr);
    chatHandler->setDatabase(nullptr);
    EXPECT_EQ(database.use_count(), 1) << "the stopped thread holds no database";
}

TEST_F(CoreThreadTest, StopOfAThreadNeverStartedDoesNothing) {
    core->stop();
    EXPECT_FALSE(log.mentions("CoreThread::stop"));
}

TEST_F(CoreThreadTest, StartNeedsTheEngine) {
    auto orphan = std::make_shared<CoreThread>(transport, "", router);
    EXPECT_THROW(orphan->start(), std::logic_error);
}

TEST_F(CoreThreadTest, StartsAndShutsDownTheTransportAndHandsItToTheHandlers) {
    core->start();
    drain();
    EXPECT_EQ(transport->startups, 1);
    EXPECT_EQ(callHandler->transport(), transport);
    EXPECT_EQ(chatHandler->transport(), transport);
    core->stop();
    EXPECT_EQ(transport->shutdowns, 1);
    EXPECT_TRUE(log.mentions("CoreThread stopped running"));
}

TEST_F(CoreThreadTest, StopReleasesTheTransportAndEveryCollaborator) {
    const auto sender = std::make_shared<test::NoEvents>();
    const auto database = test::handle<Database>();
    core->setEventSender(sender);
    core->setDatabase(database);
    core->start();
    drain();
    core->stop();
    // The handlers keep the transport and the database that they were given; the thread
    // itself holds none of its collaborators past the stop.
    callHandler->setTransport(nullptr);
    chatHandler->setTransport(nullptr);
    callHandler->setDatabase(nullptr);
    chatHandler->setDatabase(nullptr);
    EXPECT_EQ(sender.use_count(), 1);
    EXPECT_EQ(transport.use_count(), 1);
    EXPECT_EQ(database.use_count(), 1);
    EXPECT_EQ(callHandler.use_count(), 1);
    EXPECT_EQ(chatHandler.use_count(), 1);
    EXPECT_EQ(locator.use_count(), 1);
}

TEST_F(CoreThreadTest, TransportIsNotDrivenBeforeTheDatabaseIsSet) {
    systemState->setState(SystemState::Linphone, true);
    core->start();
    drain();
    drain();
    EXPECT_EQ(transport->iterations, 0);

    const auto database = test::handle<Database>();
    core->setDatabase(database);
    EXPECT_EQ(callHandler->database(), database);
    EXPECT_EQ(chatHandler->database(), database);
    EXPECT_TRUE(eventually([this] { return transport->iterations > 0; }));
    EXPECT_TRUE(eventually([this] { return callHandler->periodicRuns > 0 && chatHandler->periodicRuns > 0; }));
}

// Before enrolment there is nothing to drive: the loop sleeps until a request or the
// database comes instead of turning at a fixed pace.
TEST_F(CoreThreadTest, WithoutADatabaseTheLoopTurnsOnlyForRequests) {
    systemState->setState(SystemState::Linphone, true);
    core->start();
    drain();
    const uint64_t turnsBefore = core->turns();
    std::this_thread::sleep_for(3s);
    EXPECT_LT(core->turns() - turnsBefore, 10u) << "turns in 3 s without a request or a database";

    noteHandler(CommonHeaderType::GET_TEAMS, "teams");
    post(CommonHeaderType::GET_TEAMS);
    EXPECT_TRUE(journal.waitFor("teams on Core-c"));
}

TEST_F(CoreThreadTest, WithoutTheLinphoneStateNothingIsDrivenOrTicked) {
    core->setDatabase(test::handle<Database>());
    core->start();
    // Long enough for an add-on tick to be due, were the transport running.
    std::this_thread::sleep_for(1200ms);
    drain();
    EXPECT_EQ(transport->iterations, 0);
    EXPECT_EQ(callHandler->periodicRuns, 0);
    EXPECT_EQ(chatHandler->periodicRuns, 0);
    EXPECT_EQ(engine->coreTicks, 0);

    systemState->setState(SystemState::Linphone, true);
    EXPECT_TRUE(eventually([this] { return transport->iterations > 0; }));
    EXPECT_TRUE(eventually([this] { return callHandler->periodicRuns > 0 && chatHandler->periodicRuns > 0; }));
    EXPECT_TRUE(eventually([this] { return engine->coreTicks > 0; }));
}

// Enrolled or not, with the SIP stack not running (before it first starts, or after it
// stopped) the loop has nothing to drive and turns slowly, yet sees the stack start.
class CoreThreadStoppedStackTest : public CoreThreadTest, public testing::WithParamInterface<bool> {};

TEST_P(CoreThreadStoppedStackTest, TurnsSlowlyWhileTheSipStackIsNotRunning) {
    const bool ranBefore = GetParam();
    systemState->setState(SystemState::Linphone, ranBefore);
    core->setDatabase(test::handle<Database>());
    core->start();
    if (ranBefore) {
        ASSERT_TRUE(eventually([this] { return transport->iterations > 0; }));
        systemState->setState(SystemState::Linphone, false);
    }
    drain();
    const uint64_t turnsBefore = core->turns();
    std::this_thread::sleep_for(3s);
    EXPECT_LT(core->turns() - turnsBefore, 10u) << "turns in 3 s with the SIP stack not running";

    const int iterations = transport->iterations;
    systemState->setState(SystemState::Linphone, true);
    EXPECT_TRUE(eventually([&] { return transport->iterations > iterations; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreThreadStoppedStackTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AfterItStopped" : "BeforeItFirstRuns";
                         });

TEST_F(CoreThreadTest, FindsASystemStateHandlerRegisteredWhileItRuns) {
    auto lateLocator = std::make_shared<ServiceLocator>();
    lateLocator->add(tracker);
    core->setServiceLocator(lateLocator);
    core->setDatabase(test::handle<Database>());
    core->start();
    drain();
    EXPECT_EQ(transport->iterations, 0);

    systemState->setState(SystemState::Linphone, true);
    lateLocator->add<SystemStateHandler>(systemState);
    EXPECT_TRUE(eventually([this] { return transport->iterations > 0; }));
}

TEST_F(CoreThreadTest, AnExtensionCoreNeverDrivesTheTransport) {
    engine->extensionCore = true;
    systemState->setState(SystemState::Linphone, true);
    core->setDatabase(test::handle<Database>());
    core->start();
    drain();
    drain();
    EXPECT_EQ(transport->iterations, 0);
    EXPECT_EQ(transport->startups, 1);
}

TEST_F(CoreThreadTest, SleepsWithoutTimeOutWhenTheTransportHasNothingToDrive) {
    core->setLongRunningTaskProvider(std::make_shared<test::TestTaskProvider>(tasks));
    transport->nextWaitMs = 0;
    systemState->setState(SystemState::Linphone, true);
    core->setDatabase(test::handle<Database>());
    core->start();

    ASSERT_TRUE(sleepStates.waitFor("DeepSleep"));
    EXPECT_TRUE(log.waitForMention("Going into deep sleep..."));
    EXPECT_TRUE(tasks.waitFor("stop CoreThread 100"));
    const int iterationsAsleep = transport->iterations;

    sleepStates.clear();
    drain();
    EXPECT_TRUE(log.waitForMention("Coming out of deep sleep..."));
    EXPECT_TRUE(tasks.waitFor("start CoreThread 101"));
    EXPECT_TRUE(sleepStates.waitFor("Busy"));
    EXPECT_TRUE(eventually([&] { return transport->iterations > iterationsAsleep; }));
}

// The chat handler's pass after a turn may hand the transport work: the wait the transport
// names after that pass is the one kept, even where the turn itself found nothing to drive.
TEST_F(CoreThreadTest, KeepsTheWaitTheTransportNamesAfterTheHandlersPass) {
    transport->nextWaitMs = 0;
    transport->waitAfterHandlersMs = 1;
    systemState->setState(SystemState::Linphone, true);
    core->setDatabase(test::handle<Database>());
    core->start();
    EXPECT_TRUE(eventually([&] { return transport->iterations > 20 && chatHandler->periodicRuns > 20; }));
    EXPECT_FALSE(log.mentions("Going into deep sleep..."));
}

// With nothing under way, the transport offers its sockets and the thread sleeps on them
// between slow turns; anything going on keeps the pace that the transport asks for.
class CoreThreadPaceTest : public CoreThreadTest {
protected:
    void SetUp() override {
        CoreThreadTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets_), 0);
        transport->nextWaitMs = 20;
    }

    void TearDown() override {
        CoreThreadTest::TearDown();
        close(sockets_[0]);
        close(sockets_[1]);
    }

    // Starts driving with the transport offering its socket (or none) and waits past the
    // spell of quick turns that follows the start.
    void startAndSettle(bool offerSocket) {
        if (offerSocket) {
            transport->sockets = {sockets_[0]};
        }
        systemState->setState(SystemState::Linphone, true);
        core->setDatabase(test::handle<Database>());
        core->start();
        std::this_thread::sleep_for(4s);
    }

    // The transport's turns in the next two seconds: about 100 at its pace, 2 in slow turns.
    int turnsInTwoSeconds() {
        const int before = transport->iterations;
        std::this_thread::sleep_for(2s);
        return transport->iterations - before;
    }

    void sendToTheSocket() { ASSERT_EQ(write(sockets_[1], "x", 1), 1); }

private:
    int sockets_[2] = {-1, -1};
};

constexpr int fewTurns = 6;
constexpr int manyTurns = 30;

struct PaceCase {
    const char* what;
    bool offerSocket;
    bool chatIdle;
    bool callIdle;
    bool slow;
};

class CoreThreadPaceCaseTest : public CoreThreadPaceTest, public testing::WithParamInterface<PaceCase> {};

TEST_P(CoreThreadPaceCaseTest, SleepsOnlyWhileTheTransportOffersItsSocketsAndTheHandlersAreIdle) {
    const PaceCase& paceCase = GetParam();
    SCOPED_TRACE(paceCase.what);
    chatHandler->idle = paceCase.chatIdle;
    callHandler->idle = paceCase.callIdle;
    startAndSettle(paceCase.offerSocket);
    const int turns = turnsInTwoSeconds();
    if (paceCase.slow) {
        EXPECT_LT(turns, fewTurns);
    } else {
        EXPECT_GT(turns, manyTurns);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreThreadPaceCaseTest,
                         testing::Values(PaceCase{"nothing under way", true, true, true, true},
                                         PaceCase{"the transport driven at its pace", false, true, true, false},
                                         PaceCase{"chat work under way", true, false, true, false},
                                         PaceCase{"a call under way", true, true, false, false}));

// A keep-alive's answer, say: the thread wakes at once to read it, turns a few times at the
// transport's pace for what came with it, and sleeps again.
TEST_F(CoreThreadPaceTest, DataOnASocketWakesTheThreadForAFewTurnsOnly) {
    constexpr int turnsForData = 3;
    startAndSettle(true);
    ASSERT_LT(turnsInTwoSeconds(), fewTurns) << "slow turns before the data";
    const int before = transport->iterations;
    // A slow turn that happened to run just as the byte came would read it, and the sleep
    // after it would never see it: the byte stays until the wake is seen.
    transport->readsSockets = false;
    sendToTheSocket();
    ASSERT_TRUE(log.waitForMention("Core-c: woken by data on a transport socket"));
    transport->readsSockets = true;
    EXPECT_TRUE(eventually([&] { return transport->iterations - before >= turnsForData; }));
    EXPECT_LT(turnsInTwoSeconds(), fewTurns) << "slow turns again after the data";
}

struct RequestPaceCase {
    CommonHeaderType type;
    bool keepsSlowTurns;

    friend void PrintTo(const RequestPaceCase& paceCase, std::ostream* out) {
        *out << commonHeaderTypeToString(paceCase.type);
    }
};

// Requests that hand the SIP stack something to drive start a spell of quick turns; those that
// only reach the database leave a sleeping thread sleeping.
class CoreThreadRequestPaceTest : public CoreThreadPaceTest,
                                  public testing::WithParamInterface<RequestPaceCase> {};

TEST_P(CoreThreadRequestPaceTest, OnlyRequestsForTheSipStackStartQuickTurns) {
    const RequestPaceCase& paceCase = GetParam();
    const std::string name = commonHeaderTypeToString(paceCase.type);
    SCOPED_TRACE(name);
    noteHandler(paceCase.type, name);
    startAndSettle(true);
    post(paceCase.type);
    ASSERT_TRUE(journal.waitFor(name + " on Core-c"));
    const int turns = turnsInTwoSeconds();
    if (paceCase.keepsSlowTurns) {
        EXPECT_LT(turns, fewTurns);
    } else {
        EXPECT_GT(turns, manyTurns);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreThreadRequestPaceTest,
                         testing::Values(RequestPaceCase{CommonHeaderType::GET_ROOM_LIST, true},
                                         RequestPaceCase{CommonHeaderType::GET_PENDING_MESSAGES, true},
                                         RequestPaceCase{CommonHeaderType::ROOM_SET_DRAFT, true},
                                         RequestPaceCase{CommonHeaderType::MISSED_CALL, true},
                                         RequestPaceCase{CommonHeaderType::ADD_ON, true},
                                         RequestPaceCase{CommonHeaderType::ROOM_SEND_MESSAGE, false},
                                         RequestPaceCase{CommonHeaderType::ROOM_MARK_AS_READ, false},
                                         RequestPaceCase{CommonHeaderType::CALL, false},
                                         RequestPaceCase{CommonHeaderType::CONNECT_TO_SERVER, false},
                                         RequestPaceCase{CommonHeaderType::POLL, false}),
                         [](const testing::TestParamInfo<RequestPaceCase>& info) {
                             return std::string(commonHeaderTypeToString(info.param.type));
                         });

// Whether a thread other than the caller's can take the process's SIP library lock now.
bool sipLibraryLockIsFree() {
    return std::async(std::launch::async, [] {
               const bool taken = linphoneMutex.try_lock();
               if (taken) {
                   linphoneMutex.unlock();
               }
               return taken;
           })
        .get();
}

// The SIP library keeps state for the whole process (its address cache among it), and other
// engines' cores iterate it on their own threads: the call and chat handlers, which drive it
// for requests and after each turn, run under the lock that serialises it in the process.
TEST_F(CoreThreadTest, TheCallAndChatHandlersRunUnderTheProcessWideSipLibraryLock) {
    std::atomic<int> requestsUnlocked = 0;
    std::atomic<int> checksUnlocked = 0;
    router->registerHandler(CommonHeaderType::CALL, [&](const RequestPtr&) {
        requestsUnlocked += sipLibraryLockIsFree() ? 1 : 0;
        journal.add("call handled");
    });
    callHandler->duringPeriodicCheck = [&] { checksUnlocked += sipLibraryLockIsFree() ? 1 : 0; };
    systemState->setState(SystemState::Linphone, true);
    core->setDatabase(test::handle<Database>());
    core->start();
    post(CommonHeaderType::CALL);
    ASSERT_TRUE(journal.waitFor("call handled"));
    ASSERT_TRUE(eventually([&] { return callHandler->periodicRuns > 3; }));
    core->stop();
    EXPECT_EQ(requestsUnlocked, 0);
    EXPECT_EQ(checksUnlocked, 0);
    EXPECT_TRUE(sipLibraryLockIsFree());
}

// In the background with nothing to do, the policy stops the SIP stack; the thread then
// sleeps without a time-out when the add-ons agree, and the next request starts the stack.
class CoreThreadIdleTest : public CoreThreadTest {
protected:
    void goIdleInTheBackground(bool addOnsAgree) {
        engine->addOnsLetCoreThreadSleep = addOnsAgree;
        systemState->setState(SystemState::Linphone, true);
        core->setDatabase(test::handle<Database>());
        core->start();
        post(CommonHeaderType::SETUP_CORE);
        core->sendRequest(std::make_shared<SetBackgroundModeReq>(true));
        ASSERT_TRUE(eventually([&] { return transport->callsOf("stopCore").size() == 1; }));
    }
};

TEST_F(CoreThreadIdleTest, SleepsUntilTheNextRequestWhichStartsTheSipStackAgain) {
    goIdleInTheBackground(true);
    EXPECT_TRUE(log.waitForMention("Going into deep sleep..."));
    EXPECT_TRUE(transport->callsOf("startCore").empty());
    drain();
    EXPECT_TRUE(log.waitForMention("Coming out of deep sleep..."));
    EXPECT_TRUE(eventually([&] { return transport->callsOf("startCore").size() == 1; }));
}

TEST_F(CoreThreadIdleTest, AnAddOnThatNeedsTheThreadKeepsItTurning) {
    goIdleInTheBackground(false);
    const int iterationsIdle = transport->iterations;
    EXPECT_TRUE(eventually([&] { return transport->iterations > iterationsIdle + 3; }));
    EXPECT_FALSE(log.mentions("Going into deep sleep..."));
}

TEST_F(CoreThreadTest, ALoneAddOnRequestIsNoActivity) {
    noteHandler(CommonHeaderType::GET_TEAMS, "teams");
    // With a database the loop turns on its own and reports its state at every turn.
    core->setDatabase(test::handle<Database>());
    core->start();
    ASSERT_TRUE(sleepStates.waitFor("Awake"));
    sleepStates.clear();

    const RequestPtr addOn = post(CommonHeaderType::ADD_ON);
    // The turn's state is reported before its request is handled.
    ASSERT_TRUE(journal.waitFor("engine add-on " + addOn->getRequestId()));
    EXPECT_FALSE(sleepStates.has("Busy"));

    post(CommonHeaderType::GET_TEAMS);
    EXPECT_TRUE(sleepStates.waitFor("Busy"));
}

TEST_F(CoreThreadTest, ABusyHandlerKeepsTheThreadBusy) {
    // With a database the loop turns on its own and reports its state at every turn.
    core->setDatabase(test::handle<Database>());
    core->start();
    ASSERT_TRUE(sleepStates.waitFor("Awake"));
    sleepStates.clear();
    chatHandler->idle = false;
    EXPECT_TRUE(sleepStates.waitFor("Busy"));
    chatHandler->idle = true;
    EXPECT_TRUE(sleepStates.waitFor("Awake"));
    EXPECT_FALSE(core->isBusy());
}

TEST_F(CoreThreadTest, WarnsAboutSlowHandling) {
    router->registerHandler(CommonHeaderType::CALL, [](const RequestPtr&) { std::this_thread::sleep_for(30ms); });
    core->start();
    post(CommonHeaderType::CALL);
    drain();
    EXPECT_TRUE(log.mentionsAtLevel(1, "Warning! Handling of Request: CALL took"));
    // The request behind the slow one waited for it.
    EXPECT_TRUE(log.mentions("CoreThread received request: Request: POLL - sent "));
}

// The core thread's own cases that answer, with the answers recorded.
class CoreThreadOwnCasesTest : public CoreThreadTest {
protected:
    void SetUp() override {
        CoreThreadTest::SetUp();
        core->setEventSender(answers);
    }

    std::shared_ptr<RegisterDeviceReq> registration(const std::string& clientId, std::vector<Capability> capabilities,
                                                    std::vector<std::shared_ptr<PushToken>> tokens = {}) {
        return std::make_shared<RegisterDeviceReq>("desk", clientId, "Tavimo", "1.2", "maker", "model", "Linux",
                                                   "12", true, std::move(tokens), std::move(capabilities));
    }
    // The success flags of the registration answers, in order.
    std::vector<bool> registrationAnswers() const {
        std::vector<bool> flags;
        for (const auto& answer : answers->of<RegisterDeviceResp>()) {
            flags.push_back(answer->getSuccess());
        }
        return flags;
    }

    std::shared_ptr<test::RecordingEvents> answers = std::make_shared<test::RecordingEvents>();
};

TEST_F(CoreThreadOwnCasesTest, DeviceRegistrationNeedsCapabilitiesAndAClientId) {
    transport->uuid = "uuid-7";
    core->start();
    const auto token = std::make_shared<PushToken>("tok", "app.id", 1, 0, 0, SecureString());
    core->sendRequest(registration("given", {}));
    core->sendRequest(registration("given", {VOIP}, {token}));
    const auto early = registration("", {VOIP});
    core->sendRequest(early);
    drain();
    EXPECT_EQ(registrationAnswers(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(log.mentions("Register device failed - there are no capabilities."));
    EXPECT_TRUE(log.mentions("Register device failed - there is no client id."));
    EXPECT_EQ(transport->callsOf("setPushNotificationParameters"),
              std::vector<std::string>{"setPushNotificationParameters(tok, app.id, 1.2, prod, apple, 1)"});

    // Once the transport is set up, its client id goes with the request to the SDK thread.
    post(CommonHeaderType::SETUP_CORE);
    const auto later = registration("", {VOIP});
    core->sendRequest(later);
    drain();
    EXPECT_TRUE(journal.has("engine forward RegisterDeviceReq"));
    EXPECT_EQ(later->getClientId(), "uuid-7");
    EXPECT_EQ(registrationAnswers().size(), 3u);
}

TEST_F(CoreThreadOwnCasesTest, PausingAndResumingTheSipStackAreAnswered) {
    core->start();
    core->sendRequest(std::make_shared<SetLinphonePauseStateReq>(true));
    core->sendRequest(std::make_shared<SetLinphonePauseStateReq>(false));
    drain();
    EXPECT_EQ(transport->callsOf("pauseLinphone").size(), 1u);
    EXPECT_EQ(transport->callsOf("resumeLinphone").size(), 1u);
    EXPECT_EQ(answers->of<SetLinphonePauseStateResp>().size(), 2u);
}

TEST_F(CoreThreadOwnCasesTest, AFailedTransportSetUpIsLoggedAndAnUnknownTypeAnswered) {
    transport->setupSucceeds = false;
    core->start();
    post(CommonHeaderType::SETUP_CORE);
    const RequestPtr unknown = post(CommonHeaderType::GET_FAVORITES);
    drain();
    EXPECT_TRUE(log.mentionsAtLevel(0, "Transport setup failed!"));
    ASSERT_EQ(answers->of<RequestNotHandledResp>().size(), 1u);
    EXPECT_EQ(answers->of<RequestNotHandledResp>().front()->getRequestId(), unknown->getRequestId());
}

TEST_F(CoreThreadTest, ExpiredTaskIsReportedToTheEngine) {
    auto provider = std::make_shared<test::TestTaskProvider>(tasks);
    core->setLongRunningTaskProvider(provider);
    core->start();
    EXPECT_TRUE(tasks.has("start CoreThread 100"));
    provider->expire();
    EXPECT_TRUE(journal.has("engine core task expired"));
    EXPECT_TRUE(log.mentions("Long running task has expired for CoreThread!"));
    core->stop();
    EXPECT_TRUE(tasks.has("stop CoreThread 100"));
}

} // namespace
} // namespace vantorel
