// Round trip of a request: posted to a request thread, answered there by a response
// built from it, and delivered by the output thread to the request's completion
// callback. Reports the median and the tail of the round-trip times as counters.
//
// The reference beside them takes the same road through two plain threads (a queue under a
// mutex and a condition variable each), alternating with the SDK's requests so that both see
// the same load: the floor that thread hand-offs set. Every case runs without load of its own
// (load_threads 0; other programs on the machine still count) and under load: half as many
// threads as the machine has processors (or TAVIMO_BENCH_LOAD_THREADS) busy computing beside it.

#include "BenchSupport.h"
#include "FakeTransport.h"
#include "communication-sdk/Event.h"
#include "misc/log.h"
#include "threads/CoreThread.h"
#include "threads/OutputThread.h"
#include "threads/RequestRouter.h"
#include "threads/SdkThread.h"
#include "threads/ThreadOwner.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using vantorel::CommonHeaderType;
using vantorel::EventPtr;
using vantorel::RequestPtr;
using vantorel::bench::quietLog;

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
    bool isDatabaseOpen() override { return true; }
    void handleAddOnRequest(const RequestPtr& request) override {
        output->sendEvent(std::make_shared<Answer>(request));
    }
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

// Threads that keep the processors busy while they live.
class Load {
public:
    explicit Load(std::int64_t threads) {
        for (std::int64_t i = 0; i < threads; ++i) {
            workers_.emplace_back([this] {
                std::uint64_t x = 88172645463325252ULL;
                while (!stop_.load(std::memory_order_relaxed)) {
                    for (int j = 0; j < 1000; ++j) {
                        x ^= x << 13;
                        x ^= x >> 7;
                        x ^= x << 17;
                    }
                    sink_.store(x, std::memory_order_relaxed);
                }
            });
        }
    }
    ~Load() {
        stop_ = true;
        for (auto& worker : workers_) {
            worker.join();
        }
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> workers_;
};

std::int64_t loadThreads() {
    const char* text = std::getenv("TAVIMO_BENCH_LOAD_THREADS");
    if (text != nullptr && std::atoi(text) > 0) {
        return std::atoi(text);
    }
    return std::max<std::int64_t>(1, std::thread::hardware_concurrency() / 2);
}

// A plain thread that runs what is handed to it, in order.
class PlainThread {
public:
    PlainThread()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              for (;;) {
                  signal_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                  if (stop_) {
                      return;
                  }
                  auto work = std::move(queue_.front());
                  queue_.pop_front();
                  lock.unlock();
                  work();
                  lock.lock();
              }
          }) {}
    ~PlainThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        signal_.notify_one();
        thread_.join();
    }
    PlainThread(const PlainThread&) = delete;
    PlainThread& operator=(const PlainThread&) = delete;

    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        signal_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

// The request's road through two plain threads: the first hands the answer to the second,
// which calls the request's callback.
class PlainRoad {
public:
    void post(const RequestPtr& request) {
        first_.post([this, request] {
            auto answer = std::make_shared<Answer>(request);
            second_.post([answer] { answer->getCallback()(answer); });
        });
    }

private:
    // Declared first, so that it goes last: the first thread hands work to it.
    PlainThread second_;
    PlainThread first_;
};

// The time of one request's round trip, in microseconds: posted, then waited for until its
// callback has run.
template <class Post> double roundTrip(CommonHeaderType type, Post post) {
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
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void setPercentiles(benchmark::State& state, std::vector<double>& microseconds, const std::string& prefix) {
    std::sort(microseconds.begin(), microseconds.end());
    const auto percentile = [&microseconds](double p) {
        return microseconds[static_cast<size_t>(p * static_cast<double>(microseconds.size() - 1))];
    };
    state.counters[prefix + "median_us"] = percentile(0.5);
    state.counters[prefix + "p99_us"] = percentile(0.99);
    state.counters[prefix + "p999_us"] = percentile(0.999);
    state.counters[prefix + "max_us"] = microseconds.back();
}

// Posts one request at a time and waits for its callback; each iteration's time is the
// round trip of one request. After each one, a request takes the plain road, so that the two
// see the same load; their tails and the ratio of the 99th percentiles are counters beside
// the SDK's (reference_…, p99_vs_reference).
template <class Post> void measureRoundTrips(benchmark::State& state, CommonHeaderType type, Post post) {
    std::vector<double> microseconds;
    std::vector<double> reference;
    PlainRoad plain;
    for (auto _ : state) {
        const double took = roundTrip(type, post);
        state.SetIterationTime(took / 1e6);
        microseconds.push_back(took);
        reference.push_back(roundTrip(type, [&plain](const RequestPtr& request) { plain.post(request); }));
    }
    setPercentiles(state, microseconds, "");
    setPercentiles(state, reference, "reference_");
    state.counters["p99_vs_reference"] = state.counters["p99_us"] / state.counters["reference_p99_us"];
}

void BM_RoundTripThroughCoreThread(benchmark::State& state) {
    quietLog();
    const Load load(state.range(0));
    auto engine = std::make_shared<BenchEngine>();
    vantorel::OutputThread output(engine.get(), "");
    engine->output = &output;
    auto router = std::make_shared<vantorel::RequestRouter>();
    router->registerHandler(CommonHeaderType::GET_ROOM_LIST, [&output](const RequestPtr& request) {
        output.sendEvent(std::make_shared<Answer>(request));
    });
    vantorel::CoreThread core(std::make_shared<IdleTransport>(), "", router);
    core.setMessengerImpl(engine);
    core.start();
    measureRoundTrips(state, CommonHeaderType::GET_ROOM_LIST,
                      [&core](const RequestPtr& request) { core.sendRequest(request); });
    core.stop();
    output.stop();
}
BENCHMARK(BM_RoundTripThroughCoreThread)
    ->ArgName("load_threads")
    ->Arg(0)
    ->Arg(loadThreads())
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(20000));

void BM_RoundTripThroughSdkThread(benchmark::State& state) {
    quietLog();
    const Load load(state.range(0));
    auto engine = std::make_shared<BenchEngine>();
    auto output = std::make_shared<vantorel::OutputThread>(engine.get(), "");
    engine->output = output.get();
    vantorel::SdkThread sdk(output, "");
    sdk.setMessengerImpl(engine);
    sdk.start();
    measureRoundTrips(state, CommonHeaderType::ADD_ON,
                      [&sdk](const RequestPtr& request) { sdk.sendRequest(request); });
    sdk.stop();
    output->stop();
}
BENCHMARK(BM_RoundTripThroughSdkThread)
    ->ArgName("load_threads")
    ->Arg(0)
    ->Arg(loadThreads())
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(20000));

} // namespace
