// Round trip of a request: posted to a request thread, answered there by a response
// built from it, and delivered by the output thread to the request's completion
// callback. Reports the median and the tail of the round-trip times as counters.

#include "BenchSupport.h"
#include "FakeTransport.h"
#include "communication-sdk/Event.h"
#include "misc/log.h"
#include "threads/CoreThread.h"
#include "threads/OutputThread.h"
#include "threads/RequestRouter.h"
#include "threads/SdkThread.h"
#include "threads/ThreadOwner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using vantorel::bench::quietLog;
using vantorel::CommonHeaderType;
using vantorel::EventPtr;
using vantorel::RequestPtr;

class Answer : public vantorel::Event {
public:
    using Event::Event;
    std::string getName() const override { return "Answer"; }
};

// The engine's part in the round trip: add-on requests on the SDK thread are answered
// at once through the output thread.
class BenchEngine : public vantorel::ThreadOwner {
public:
    bool isExtensionCore() const override { return false; }
    void handleAddOnRequest(const RequestPtr& request) override { output->sendEvent(std::make_shared<Answer>(request)); }
    void notifyCoreTick() override {}
    void notifyCoreThreadTaskExpired() override {}
    void notifySdkThreadTaskExpired() override {}
    bool queryAllForSdkThread() override { return true; }
    bool queryAllForCoreThread() override { return true; }
    void periodicCheck() override {}
    void handleEngineRequest(const RequestPtr&) override {}
    void forwardToSdkThread(const RequestPtr&) override {}
    std::int32_t getBackgroundPolicyMode() const override { return 2; }
    void notify() override {}

    vantorel::OutputThread* output = nullptr;
};

class IdleTransport : public vantorel::test::FakeTransport {
public:
    int32_t iterate() override { return 20; }
};

// Posts one request at a time and waits for its callback; each iteration's time is the
// round trip of one request.
template <class Post>
void measureRoundTrips(benchmark::State& state, CommonHeaderType type, Post post) {
    std::vector<double> microseconds;
    for (auto _ : state) {
        // The callback owns its share of the flag: it may still be inside notify_one
        // when the wait below has returned, and the last one when this function has.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto request = std::make_shared<vantorel::Request>(type);
        request->setCallback([answered](EventPtr) {
            *answered = true;
            answered->notify_one();
        });
        const auto start = std::chrono::steady_clock::now();
        post(request);
        answered->wait(false);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        microseconds.push_back(took.count() * 1e6);
    }
    std::sort(microseconds.begin(), microseconds.end());
    const auto percentile = [&microseconds](double p) {
        return microseconds[static_cast<size_t>(p * static_cast<double>(microseconds.size() - 1))];
    };
    state.counters["median_us"] = percentile(0.5);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["p999_us"] = percentile(0.999);
    state.counters["max_us"] = microseconds.back();
}

void BM_RoundTripThroughCoreThread(benchmark::State& state) {
    quietLog();
    auto engine = std::make_shared<BenchEngine>();
    vantorel::OutputThread output(engine.get(), "");
    engine->output = &output;
    auto router = std::make_shared<vantorel::RequestRouter>();
    router->registerHandler(CommonHeaderType::GET_ROOM_LIST,
                            [&output](const RequestPtr& request) { output.sendEvent(std::make_shared<Answer>(request)); });
    vantorel::CoreThread core(std::make_shared<IdleTransport>(), "", router);
    core.setMessengerImpl(engine);
    core.start();
    measureRoundTrips(state, CommonHeaderType::GET_ROOM_LIST, [&core](const RequestPtr& request) { core.sendRequest(request); });
    core.stop();
    output.stop();
}
BENCHMARK(BM_RoundTripThroughCoreThread)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(20000));

void BM_RoundTripThroughSdkThread(benchmark::State& state) {
    quietLog();
    auto engine = std::make_shared<BenchEngine>();
    auto output = std::make_shared<vantorel::OutputThread>(engine.get(), "");
    engine->output = output.get();
    vantorel::SdkThread sdk(output, "");
    sdk.setMessengerImpl(engine);
    sdk.start();
    measureRoundTrips(state, CommonHeaderType::ADD_ON, [&sdk](const RequestPtr& request) { sdk.sendRequest(request); });
    sdk.stop();
    output->stop();
}
BENCHMARK(BM_RoundTripThroughSdkThread)->UseManualTime()->Iterations(vantorel::bench::iterationsOrOne(20000));

} // namespace
