// The engine's stop in the awkward moments: while another thread opens the main database,
// and from the output thread itself, inside a completion callback or the application's
// notification.

#include "EngineFixture.h"
#include "StatementTrace.h"
#include "communication-sdk/AccountMessages.h"
#include "handlers/state/SystemStateHandler.h"
#include "threads/OutputThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace vantorel::test {
namespace {

constexpr const char* kStopGuardText = "Calling interface while DB is not open.";

// True when the call throws the interface guard's error.
template <class Call> bool refusedByTheGuard(Call call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return std::string(error.what()).starts_with(kStopGuardText);
    }
    return false;
}

class EngineStop : public EngineFixture {
protected:
    // An enrolled device whose key share is on the server: each start fetches the share
    // and opens the main database on the thread that received it.
    void enrolWithTheKeyOnTheServer() {
        offerAccount(true);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        stopMessenger();
    }

    // Delivers an event that carries the callback through the engine's output thread.
    void deliverWithCallback(ResultCallback callback) {
        auto event = std::make_shared<DbOpenEvent>();
        event->setCallback(std::move(callback));
        engine().getServiceLocator()->get<OutputThread>()->sendEvent(event);
    }
};

TEST_F(EngineStop, AStopWhileTheDownloadedKeyOpensTheDatabaseLeavesItClosedForGood) {
    enrolWithTheKeyOnTheServer();
    // The thread that opens the database with the downloaded key waits, just before it would
    // mark the database open (it reads the start-up state then), until the stop has begun:
    // the stop then runs while the opening ends.
    std::atomic<bool> held = false;
    std::atomic<bool> stopping = false;
    StatementTrace statements;
    statements.setListener([&](const StatementTrace::Statement& statement) {
        if (!held && statement.expanded.find("startup_state") != std::string::npos && !isRunningOnThread("App")) {
            held = true;
            eventually([&] { return stopping.load(); });
        }
    });
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        held = false;
        stopping = false;
        statements.clear();
        transport = std::make_shared<FakeTransport>();
        makeMessenger();
        engine().getServiceLocator()->get<SystemStateHandler>()->registerCallback(
            SystemState::MainDbOpen, "EngineStop", [&](bool open) { stopping = stopping || !open; });
        messenger->start();
        ASSERT_TRUE(eventually([&] { return held.load(); }));
        messenger->stop();

        EXPECT_FALSE(messenger->isDatabaseOpen());
        EXPECT_EQ(messenger->getDatabaseState(), 0);
        EXPECT_TRUE(refusedByTheGuard([this] { messenger->getNofUnreadMessages(); }));
        EXPECT_TRUE(refusedByTheGuard([this] { messenger->getMissedCallCount(); }));
        messenger.reset();
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(EngineStop, AStopInsideACompletionCallbackEndsTheEngineAndTheCallbackReturns) {
    startMessenger();
    ASSERT_TRUE(waitForEvent<DbOpenEvent>());
    std::atomic<bool> returned = false;
    deliverWithCallback([&](const EventPtr&) {
        messenger->stop();
        returned = true;
    });
    ASSERT_TRUE(eventually([&] { return returned.load(); }));
    EXPECT_FALSE(messenger->isDatabaseOpen());
    EXPECT_TRUE(refusedByTheGuard([this] { messenger->getNofUnreadMessages(); }));
    // A second stop, from the application's thread, finds nothing left to do.
    messenger->stop();
}

// An application that stops as soon as it is told of the open database.
class StoppingOnNotify : public TestMessenger {
public:
    using TestMessenger::TestMessenger;
    void notify() override {
        const auto event = getEvent();
        if (event && event->getType() == CommonHeaderType::DB_OPEN_EVENT) {
            stop();
            stopped = true;
        }
    }
    std::atomic<bool> stopped = false;
};

TEST_F(EngineStop, AStopInsideTheApplicationsNotificationEndsTheEngine) {
    auto stopping = std::make_unique<StoppingOnNotify>(setup());
    stopping->start();
    ASSERT_TRUE(eventually([&] { return stopping->stopped.load(); }));
    EXPECT_FALSE(stopping->isDatabaseOpen());
    stopping.reset();
}

TEST_F(EngineStop, AStartThatFailsInTheKeyStoreLeavesNoThreadRunning) {
    // The key store's folder is missing: the first item operation throws once the request
    // threads have started.
    MessengerSetup broken = setup();
    const std::string missing = folders.storage.file("missing");
    broken.localKeyHandler = std::make_shared<LocalKeyHandler>(
        folders.storage.path(),
        std::make_shared<SecureStorageHandlerLinux>(missing, std::make_shared<KeyFileStore>(missing)), "");
    makeMessenger(broken);
    EXPECT_THROW(messenger->start(), std::runtime_error);
    // A thread left running would end the process when the engine lets go of it.
    messenger->stop();
    messenger.reset();
}

} // namespace
} // namespace vantorel::test
