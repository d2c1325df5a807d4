/*
 * Checks the table that maps a message type to its handlers: registration order is kept, a type
 * without handlers gives an empty list, and lookups return a copy. The copy lets a caller run
 * handlers while another thread registers more.
 */
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

TEST(RequestRouter, GivesTheHandlersOfATypeInRegistrationOrderAsACopy) {
    RequestRouter router;
    std::vector<std::string> calls;
    router.registerHandler(CommonHeaderType::CALL, [&](const RequestPtr&) { calls.push_back("first"); });
    router.registerHandler(CommonHeaderType::CALL, [&](const RequestPtr&) { calls.push_back("second"); });
    EXPECT_TRUE(router.getHandlers(CommonHeaderType::ANSWER).empty());

    // Taken before the third registration, so it must still hold two handlers, while a new lookup
    // at the end finds three.
    const RequestRouter::Handlers handlers = router.getHandlers(CommonHeaderType::CALL);
    router.registerHandler(CommonHeaderType::CALL, [&](const RequestPtr&) { calls.push_back("third"); });
    for (const auto& handler : handlers) {
        handler(nullptr);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(router.getHandlers(CommonHeaderType::CALL).size(), 3u);
}

TEST(RequestRouter, RegistersWhileAnotherThreadLooksHandlersUp) {
    RequestRouter router;
    constexpr int registrations = 500;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            for (const auto& handler : router.getHandlers(CommonHeaderType::CALL)) {
                handler(nullptr);
            }
        }
    });
    for (int i = 0; i < registrations; ++i) {
        router.registerHandler(CommonHeaderType::CALL, [](const RequestPtr&) {});
        // A new type on each pass makes the table itself grow during lookups, besides the handler
        // list of CALL.
        router.registerHandler(static_cast<CommonHeaderType>(1000 + i), [](const RequestPtr&) {});
    }
    done = true;
    reader.join();
    EXPECT_EQ(router.getHandlers(CommonHeaderType::CALL).size(), static_cast<size_t>(registrations));
}

} // namespace
} // namespace vantorel
