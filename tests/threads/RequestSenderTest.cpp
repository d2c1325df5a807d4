/*
 * Checks how a sender brackets a long-running task. Start and stop act only on a change of state,
 * so repeated calls have no effect, and a provider, if set, is given the sender's name and later
 * the id it returned. A log and a journal make the calls countable.
 */
#include "threads/RequestSender.h"

#include "LogLines.h"
#include "ThreadTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// Supplies an empty sendRequest so that the base class can be created; no test here posts a
// request.
class NamedSender : public RequestSender {
public:
    using RequestSender::RequestSender;
    void sendRequest(const RequestPtr&) override {}
};

using LongRunningTask = test::LoggedTest;

TEST_F(LongRunningTask, WithoutProviderOnlyLogsEachChangeOnce) {
    NamedSender sender("SdkThread");
    sender.startLongRunningTask([] {});
    sender.startLongRunningTask([] {});
    sender.stopLongRunningTask();
    sender.stopLongRunningTask();
    EXPECT_EQ(log.countMentions("Start long running task SdkThread"), 1u);
    EXPECT_EQ(log.countMentions("Stop long running task SdkThread"), 1u);
}

TEST_F(LongRunningTask, ProviderGetsTheNameAndTheIdItReturned) {
    test::Journal journal;
    auto provider = std::make_shared<test::TestTaskProvider>(journal);
    NamedSender sender("CoreThread");
    sender.setLongRunningTaskProvider(provider);

    // Nothing has been started yet, so this stop must not reach the provider, and the journal must
    // begin with a start.
    sender.stopLongRunningTask();
    sender.startLongRunningTask([] {});
    sender.startLongRunningTask([] {});
    sender.stopLongRunningTask();
    sender.startLongRunningTask([] {});
    sender.stopLongRunningTask();

    // Six calls leave four entries: the early stop and the second start are swallowed. The second
    // run must be stopped with its own id, 101, and not with the earlier 100.
    const std::vector<std::string> expected = {"start CoreThread 100", "stop CoreThread 100",
                                               "start CoreThread 101", "stop CoreThread 101"};
    EXPECT_EQ(journal.entries(), expected);
}

TEST_F(LongRunningTask, ProviderReceivesTheExpiryCallback) {
    test::Journal journal;
    auto provider = std::make_shared<test::TestTaskProvider>(journal);
    NamedSender sender("SdkThread");
    sender.setLongRunningTaskProvider(provider);
    bool expired = false;
    sender.startLongRunningTask([&expired] { expired = true; });
    provider->expire();
    EXPECT_TRUE(expired);
}

} // namespace
} // namespace vantorel
