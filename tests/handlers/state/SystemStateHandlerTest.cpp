/*
 * Checks a table of boolean flags whose listeners are called on every set, whether or not the
 * value changed. setState stores the value first and then runs the flag's listeners on the calling
 * thread, in the order they were registered. Most tests let listeners write to a journal and
 * compare its order. Others cover listeners that set flags, add listeners, throw or wait for
 * another thread.
 */
#include "handlers/state/SystemStateHandler.h"

#include "LogLines.h"
#include "ThreadTestDoubles.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using test::Journal;

class SystemStateHandlerTest : public test::LoggedTest {
protected:
    // A listener that notes its name and the value it heard.
    void listen(SystemState state, const std::string& name) {
        // The name is captured by value because the listener runs long after this call has
        // returned.
        states.registerCallback(
            state, name, [this, name](bool value) { journal.add(name + (value ? " true" : " false")); });
    }

    SystemStateHandler states;
    Journal journal;
};

TEST_F(SystemStateHandlerTest, AFlagNeverSetReadsFalseAndSettingItFalseStillCallsItsListeners) {
    EXPECT_FALSE(states.getState(SystemState::Provisioned));
    // Registering alone doesn't call the listener: the journal ends up with a single entry, the
    // one from setState.
    listen(SystemState::Provisioned, "engine");

    states.setState(SystemState::Provisioned, false);

    EXPECT_FALSE(states.getState(SystemState::Provisioned));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"engine false"});
}

TEST_F(SystemStateHandlerTest, EverySetStateLogsAndCallsEveryListenerAgain) {
    listen(SystemState::Connected, "MessengerImpl");

    states.setState(SystemState::Connected, true);
    states.setState(SystemState::Connected, true);

    EXPECT_TRUE(states.getState(SystemState::Connected));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"MessengerImpl true", "MessengerImpl true"}));
    EXPECT_EQ(log.count("System state Connected = true"), 2u);
    EXPECT_EQ(log.count("Calling listener MessengerImpl"), 2u);
}

TEST_F(SystemStateHandlerTest, ListenersRunInRegistrationOrderAndANameMayRepeat) {
    listen(SystemState::MainDbOpen, "first");
    listen(SystemState::MainDbOpen, "second");
    // A repeated name doesn't replace the earlier listener; both run, each at its own place in the
    // order.
    listen(SystemState::MainDbOpen, "first");
    // Belongs to another flag, so it must not show up in the journal below.
    listen(SystemState::Linphone, "other flag");

    states.setState(SystemState::MainDbOpen, true);

    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first true", "second true", "first true"}));
    EXPECT_TRUE(log.has("Registering callback for event MainDbOpen with name second"));
}

TEST_F(SystemStateHandlerTest, AFlagSetInsideAListenerHasItsListenersRunBeforeTheNextOuterListener) {
    states.registerCallback(SystemState::MainDbOpen, "ProvisioningHandler DBopened", [this](bool value) {
        journal.add("db open");
        // This nested call returns only after the listeners of Provisioned have run. That is why
        // "MessengerImpl true" comes between "db open" and "late true", although "late" was
        // registered earlier.
        states.setState(SystemState::Provisioned, value);
    });
    listen(SystemState::MainDbOpen, "late");
    listen(SystemState::Provisioned, "MessengerImpl");

    states.setState(SystemState::MainDbOpen, true);

    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"db open", "MessengerImpl true", "late true"}));
    EXPECT_TRUE(states.getState(SystemState::Provisioned));
}

TEST_F(SystemStateHandlerTest, AListenerAddedDuringACallHearsFromTheNextSetOn) {
    bool added = false;
    states.registerCallback(SystemState::ReadyToStart, "adder", [this, &added](bool) {
        journal.add("adder");
        // Adds the listeners only on the first call; a second round would otherwise register
        // "added" again.
        if (!added) {
            added = true;
            listen(SystemState::ReadyToStart, "added");
            listen(SystemState::Connected, "added elsewhere");
        }
    });

    states.setState(SystemState::ReadyToStart, true);
    // "added" joined the very flag whose listeners were running, yet it is not called in that
    // round.
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"adder"});

    journal.clear();
    // The second set reaches both listeners, the new one after the one that added it.
    states.setState(SystemState::ReadyToStart, true);
    states.setState(SystemState::Connected, true);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"adder", "added true", "added elsewhere true"}));
}

TEST_F(SystemStateHandlerTest, AFailingListenerStopsTheCallButTheFlagKeepsItsValue) {
    listen(SystemState::Linphone, "before");
    states.registerCallback(SystemState::Linphone, "thrower", [](bool) { throw std::runtime_error("boom"); });
    listen(SystemState::Linphone, "after");

    // The exception passes through setState to its caller, so "after" is not called. The flag was
    // stored before the first listener ran and is not rolled back.
    EXPECT_THROW(states.setState(SystemState::Linphone, true), std::runtime_error);
    EXPECT_TRUE(states.getState(SystemState::Linphone));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"before true"});

    // An empty function is accepted at registration and fails only when it is called, with the
    // exception std::function throws for that.
    states.registerCallback(SystemState::IdleMode, "empty", nullptr);
    EXPECT_THROW(states.setState(SystemState::IdleMode, true), std::bad_function_call);
    EXPECT_TRUE(states.getState(SystemState::IdleMode));
}

TEST_F(SystemStateHandlerTest, AValueOutsideTheTableIsAFlagLikeAnyOther) {
    // Storing, reading and calling listeners work for a number without a name too; only the log
    // shows it as "Unknown state".
    const auto stray = static_cast<SystemState>(42);
    listen(stray, "stray");

    states.setState(stray, true);

    EXPECT_TRUE(states.getState(stray));
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"stray true"});
    EXPECT_TRUE(log.has("System state Unknown state = true"));
}

TEST(SystemStateNames, EveryFlagHasItsText) {
    // Fixes the number of each flag along with its text. 10 and -1 lie just outside the named
    // range of 0 to 9.
    const std::vector<std::pair<int32_t, std::string>> cases{
        {0, "dbKey available"}, {1, "Provisioned"},      {2, "Ready to start"}, {3, "Connected"},
        {4, "MainDbOpen"},      {5, "Maintenance Mode"}, {6, "Migration done"}, {7, "Linphone"},
        {8, "Background Mode"}, {9, "Idle Mode"},        {10, "Unknown state"}, {-1, "Unknown state"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SystemStateHandler::stateToString(static_cast<SystemState>(value)), text);
    }
}

// Flags are set from the core thread, the SDK thread and HTTP tasks at once; a listener may
// wait on another thread that sets a flag, which would deadlock if the tables stayed locked
// while listeners run.
TEST(SystemStateHandlerThreads, ListenersRunWithoutTheTablesLocked) {
    SystemStateHandler states;
    Journal journal;
    // The outer setState can't return before the other thread has finished, and that thread both
    // sets a flag and registers a listener. Either call would block forever if the outer one still
    // held a lock on the tables.
    states.registerCallback(SystemState::MainDbOpen, "waits for another thread", [&](bool) {
        std::thread other([&] {
            states.setState(SystemState::Provisioned, true);
            states.registerCallback(SystemState::Connected, "late", [&](bool) { journal.add("late"); });
        });
        other.join();
        journal.add("outer done");
    });

    states.setState(SystemState::MainDbOpen, true);
    // "late" was registered for Connected by the other thread and hears only this set, so its
    // entry follows "outer done".
    states.setState(SystemState::Connected, true);

    EXPECT_TRUE(states.getState(SystemState::Provisioned));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"outer done", "late"}));
}

TEST(SystemStateHandlerThreads, ConcurrentSettersReadersAndRegistrationsAgree) {
    SystemStateHandler states;
    std::atomic<int> calls = 0;
    constexpr int rounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has one flag to itself, numbers 0 to 3, while all four share Linphone.
            const auto own = static_cast<SystemState>(t);
            states.registerCallback(own, "counter", [&](bool) { ++calls; });
            for (int i = 0; i < rounds; ++i) {
                // The last round is i = 199, which is odd, so each thread leaves its own flag at
                // false.
                states.setState(own, i % 2 == 0);
                // No thread ever sets this flag to false, so the read that follows must give true
                // whatever the others are doing.
                states.setState(SystemState::Linphone, true);
                EXPECT_TRUE(states.getState(SystemState::Linphone));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Each counter hears the 200 sets of its own flag, which makes 800. The sets of Linphone add
    // nothing, as no listener is registered for it.
    EXPECT_EQ(calls, 4 * rounds);
    for (int t = 0; t < 4; ++t) {
        EXPECT_FALSE(states.getState(static_cast<SystemState>(t)));
    }
}

} // namespace
} // namespace vantorel
