/*
 * Checks a registry that keeps one shared component per class and finds it by exactly that class.
 * Components are added first, looked up by type, and all released together by stop(). Weak
 * pointers and use counts show whether the locator still holds a component, and a last test looks
 * up from one thread while another adds.
 */
#include "handlers/state/ServiceLocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace vantorel {
namespace {

struct Component {
    explicit Component(std::string componentName) : name(std::move(componentName)) {}
    virtual ~Component() = default;
    std::string name;
};

struct SpecialComponent : Component {
    using Component::Component;
};

struct OtherComponent {};

// Many classes, to have the map grow while another thread reads it.
template <int N>
struct Numbered {};

// The fold over the comma operator makes one add call per number, from left to right.
template <int... N>
void addAll(ServiceLocator& locator, std::integer_sequence<int, N...>) {
    (locator.add(std::make_shared<Numbered<N>>()), ...);
}

// A fold over + has no value for an empty sequence, so this needs at least one number to compile.
template <int... N>
int countFound(const ServiceLocator& locator, std::integer_sequence<int, N...>) {
    return ((locator.get<Numbered<N>>() ? 1 : 0) + ...);
}

TEST(ServiceLocator, AnUnregisteredClassIsNotFound) {
    ServiceLocator locator;
    locator.add(std::make_shared<OtherComponent>());
    EXPECT_EQ(locator.get<Component>(), nullptr);
}

TEST(ServiceLocator, TheFirstRegistrationOfAClassWins) {
    ServiceLocator locator;
    auto first = std::make_shared<Component>("first");
    auto second = std::make_shared<Component>("second");
    std::weak_ptr<Component> secondWatch = second;
    locator.add(first);
    // Moved in, so the test keeps no reference of its own. If the locator held on to the rejected
    // component, secondWatch would not expire.
    locator.add(std::move(second));
    EXPECT_EQ(locator.get<Component>(), first);
    EXPECT_TRUE(secondWatch.expired()) << "the dropped registration is not kept";
}

TEST(ServiceLocator, ComponentsAreFoundUnderTheClassTheyWereRegisteredAs) {
    ServiceLocator locator;
    auto special = std::make_shared<SpecialComponent>("special");
    // The class is named explicitly; otherwise it would be deduced from the pointer as
    // SpecialComponent, and the lookup as Component would find nothing.
    locator.add<Component>(special);
    EXPECT_EQ(locator.get<Component>(), special);
    EXPECT_EQ(locator.get<SpecialComponent>(), nullptr);
}

TEST(ServiceLocator, StopForgetsAndReleasesEveryComponent) {
    ServiceLocator locator;
    auto kept = std::make_shared<Component>("kept");
    std::weak_ptr<OtherComponent> releasedWatch;
    {
        // The only owner outside the locator is moved in, so after the block the locator alone
        // decides how long the object lives.
        auto released = std::make_shared<OtherComponent>();
        releasedWatch = released;
        locator.add(std::move(released));
    }
    locator.add(kept);
    locator.stop();
    EXPECT_EQ(locator.get<Component>(), nullptr);
    EXPECT_EQ(locator.get<OtherComponent>(), nullptr);
    EXPECT_TRUE(releasedWatch.expired());
    EXPECT_EQ(kept.use_count(), 1) << "only the holder outside keeps it";
}

TEST(ServiceLocator, ComponentsAddedWhileAnotherThreadLooksUpAreFoundFromThenOn) {
    ServiceLocator locator;
    constexpr auto numbers = std::make_integer_sequence<int, 64>();
    std::atomic<int> passes = 0;
    std::atomic<bool> done = false;
    std::atomic<bool> lost = false;
    std::thread reader([&] {
        int before = 0;
        while (!done) {
            const int found = countFound(locator, numbers);
            // Nothing is removed during the test, so the count of one pass may never be lower than
            // that of the pass before.
            lost = lost || found < before;
            before = found;
            ++passes;
        }
    });
    // Waits for a full pass on the empty locator, so the reader is already running when the
    // additions begin.
    while (passes == 0) {
        std::this_thread::yield();
    }
    addAll(locator, numbers);
    done = true;
    reader.join();
    EXPECT_EQ(countFound(locator, numbers), 64);
    EXPECT_FALSE(lost) << "a component once found stays found";
}

} // namespace
} // namespace vantorel
