#pragma once

// Small stand-ins for the engine and for the collaborators that later parts of the SDK
// provide, so that the threads run for real against them. Every double is safe to use
// from the thread under test and the test's thread at once.

#include "FakeClock.h"
#include "FakeTransport.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/LongRunningTaskProvider.h"
#include "handlers/calls/CallHandler.h"
#include "handlers/chat/ChatHandler.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "misc/enumNames.h"
#include "threads/DeepSleepTracker.h"
#include "threads/EventSender.h"
#include "threads/ThreadOwner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel::test {

// How long a test waits for something that must happen; reaching it fails the test. Generous:
// on two loaded cores an engine under the sanitizers may take tens of seconds for one step.
inline constexpr auto patience = std::chrono::seconds(60);

// Polls until the predicate holds; false on running out of patience.
template <class Predicate> bool eventually(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Polls as eventually does, moving the clock on by the step before each look: whatever waits
// on the clock comes due at its next check, however late its wait began.
template <class Predicate> bool eventuallyMovingClock(FakeClock& clock, FakeClock::Duration step, Predicate predicate) {
    return eventually([&] {
        clock.advance(step);
        return predicate();
    });
}

// An ordered record of what happened, on whichever thread, that a test can wait on.
class Journal {
public:
    void add(std::string entry) {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(entry));
        }
        changed_.notify_all();
    }

    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // Waits until the journal holds at least `count` entries; false on running out of patience.
    bool waitForSize(size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return entries_.size() >= count; });
    }

    // Waits until an entry equals `entry`.
    bool waitFor(const std::string& entry) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return contains(entry); });
    }

    bool has(const std::string& entry) const {
        std::lock_guard lock(mutex_);
        return contains(entry);
    }

    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    bool contains(const std::string& entry) const {
        for (const auto& e : entries_) {
            if (e == entry) {
                return true;
            }
        }
        return false;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// Has the tracker note every change of the combined sleep state in the journal, by the
// enumerator's bare name: "DeepSleep", "Awake" or "Busy".
inline void journalSleepStates(DeepSleepTracker& tracker, Journal& journal) {
    tracker.setCallback([&journal](SleepState state) {
        const std::string_view name = sleepStateToString(state);
        journal.add(std::string(name.substr(name.rfind(':') + 1)));
    });
}

// Opens once and stays open; lets a test hold a thread inside a handler.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, patience, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The engine as the threads see it. Hooks are set before the threads start.
class TestEngine : public ThreadOwner {
public:
    explicit TestEngine(Journal& journal) : journal_(journal) {}

    bool isExtensionCore() const override { return extensionCore; }
    bool isDatabaseOpen() override { return true; }
    // The journal entry comes last, so that it marks the end of the handling.
    void handleAddOnRequest(const RequestPtr& request) override {
        if (onAddOnRequest) {
            onAddOnRequest(request);
        }
        journal_.add("engine add-on " + request->getRequestId());
    }
    void notifyCoreTick() override { ++coreTicks; }
    void notifyCoreThreadTaskExpired() override { journal_.add("engine core task expired"); }
    void notifySdkThreadTaskExpired() override { journal_.add("engine sdk task expired"); }
    bool queryAllForSdkThread() override { return addOnsLetSdkThreadSleep; }
    bool queryAllForCoreThread() override { return addOnsLetCoreThreadSleep; }
    void periodicCheck() override {
        ++periodicChecks;
        if (periodicJournal != nullptr) {
            periodicJournal->add("engine periodic check");
        }
    }
    void handleEngineRequest(const RequestPtr& request) override {
        journal_.add("engine request " + request->getName());
    }
    void forwardToSdkThread(const RequestPtr& request) override {
        journal_.add("engine forward " + request->getName());
    }
    std::int32_t getBackgroundPolicyMode() const override { return backgroundPolicyMode; }
    void notify() override {
        if (onNotify) {
            onNotify();
        }
    }

    bool extensionCore = false;
    std::int32_t backgroundPolicyMode = 2;
    std::atomic<bool> addOnsLetSdkThreadSleep = true;
    std::atomic<bool> addOnsLetCoreThreadSleep = true;
    Journal* periodicJournal = nullptr;
    std::function<void(const RequestPtr&)> onAddOnRequest;
    std::function<void()> onNotify;
    std::atomic<int> coreTicks = 0;
    std::atomic<int> periodicChecks = 0;

private:
    Journal& journal_;
};

using TestTransport = FakeTransport;

// The core thread's handlers: what they were given and how often their periodic work ran.
template <class Interface>
class TestCoreHandler : public Interface {
public:
    void setTransport(std::shared_ptr<TransportBase> transport) override {
        std::lock_guard lock(mutex_);
        transport_ = std::move(transport);
    }
    void setDatabase(std::shared_ptr<Database> database) override {
        {
            std::lock_guard lock(mutex_);
            database_ = std::move(database);
        }
        if (onSetDatabase) {
            onSetDatabase();
        }
    }
    bool isIdle() override { return idle; }

    std::shared_ptr<TransportBase> transport() const {
        std::lock_guard lock(mutex_);
        return transport_;
    }
    std::shared_ptr<Database> database() const {
        std::lock_guard lock(mutex_);
        return database_;
    }

    std::atomic<bool> idle = true;
    std::atomic<int> periodicRuns = 0;
    // Runs after each setDatabase, on the caller's thread; set before the thread starts.
    std::function<void()> onSetDatabase;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TransportBase> transport_;
    std::shared_ptr<Database> database_;
};

class TestChatHandler : public TestCoreHandler<ChatHandler> {
public:
    void poll() override { ++periodicRuns; }
};

class TestCallHandler : public TestCoreHandler<CallHandler> {
public:
    void periodicCheck() override {
        ++periodicRuns;
        if (duringPeriodicCheck) {
            duringPeriodicCheck();
        }
    }
    // Runs in each periodic check, on the core thread; set before the thread starts.
    std::function<void()> duringPeriodicCheck;
};

class TestProvisioningHandler : public ProvisioningHandler {
public:
    explicit TestProvisioningHandler(Journal& journal)
        : ProvisioningHandler(std::make_shared<ServiceLocator>(), "", ""), journal_(journal) {}
    bool isIdle() override { return idle; }
    void periodicCheck() override { journal_.add("provisioning periodic check"); }
    SecureString getTlsPrivateKey() override { return tlsPrivateKey; }
    std::string getClientCertificate() override { return clientCertificate; }
    std::atomic<bool> idle = true;
    // Set before the threads start.
    SecureString tlsPrivateKey;
    std::string clientCertificate;

private:
    Journal& journal_;
};

// A migration handler that keeps a retry due at every tick (a waiting cancel makes a retry
// due at once), so that each tick of the SDK thread shows in the journal.
class TestMigrationHandler : public MigrationHandler {
public:
    explicit TestMigrationHandler(Journal& journal) : MigrationHandler(nullptr, nullptr, nullptr), journal_(journal) {
        keepRetrying();
    }
    bool isAllDone(const std::shared_ptr<MigrationBaseReq>&) override { return false; }
    void onCancelled(const std::shared_ptr<MigrationBaseReq>&) override {}
    void restoreState(const std::shared_ptr<MigrationBaseReq>&) override {}
    void retryStep() override {
        journal_.add("migration import retry");
        keepRetrying();
    }
    void onError(const std::shared_ptr<MigrationBaseReq>&, std::int32_t, const std::string&) override {}
    void handleMigrationReq(const std::shared_ptr<MigrationBaseReq>&) override {}
    // A migration under way: the handler is no longer idle.
    void markRunning() {
        setRunning();
        keepRetrying();
    }

private:
    void keepRetrying() {
        scheduleRetry(nullptr);
        cancel();
    }

    Journal& journal_;
};

// An event sender for threads whose answers a test does not look at.
class NoEvents : public EventSender {
public:
    void sendEvent(const EventPtr&) override {}
};

// Records the tasks that a request thread starts and stops; ids count up from 100.
class TestTaskProvider : public LongRunningTaskProvider {
public:
    explicit TestTaskProvider(Journal& journal) : journal_(journal) {}

    int32_t startTask(const std::string& name, std::function<void()> onExpiry) override {
        std::lock_guard lock(mutex_);
        expiry_ = std::move(onExpiry);
        const int32_t id = nextId_++;
        journal_.add("start " + name + " " + std::to_string(id));
        return id;
    }
    void stopTask(const std::string& name, int32_t id) override {
        journal_.add("stop " + name + " " + std::to_string(id));
    }
    // Ends the latest task early, as a platform may.
    void expire() {
        std::function<void()> expiry;
        {
            std::lock_guard lock(mutex_);
            expiry = expiry_;
        }
        expiry();
    }

private:
    Journal& journal_;
    std::mutex mutex_;
    std::function<void()> expiry_;
    int32_t nextId_ = 100;
};

// A message class for the tests: an answer or a notification named after its type.
class TestEvent : public Event {
public:
    using Event::Event;
    std::string getName() const override { return std::string("TestEvent ") + getTypeName(); }
};

} // namespace vantorel::test
