// The cost of one request id (a random identifier and its text), beside the references it
// is held against in the same run:
// - one system call for 16 random bytes, the least an id read straight from the system takes;
// - four 32-bit reads of std::random_device, each its own system call, as ids were once made.
// Each case times one id.

#include "misc/Uuid.h"

#include <sys/random.h>

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>

namespace {

void reportPerId(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
}

void BM_RequestId(benchmark::State& state) {
    for (auto _ : state) {
        std::string id = vantorel::Uuid::generate().toString();
        benchmark::DoNotOptimize(id);
    }
    reportPerId(state);
}
BENCHMARK(BM_RequestId);

void BM_ReferenceOneSystemCallOf16Bytes(benchmark::State& state) {
    std::array<unsigned char, 16> bytes{};
    for (auto _ : state) {
        if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("getrandom failed");
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
    reportPerId(state);
}
BENCHMARK(BM_ReferenceOneSystemCallOf16Bytes);

void BM_ReferenceFourRandomDeviceReads(benchmark::State& state) {
    std::random_device source("getentropy");
    std::uniform_int_distribution<std::uint64_t> distribution;
    for (auto _ : state) {
        std::uint64_t high = distribution(source);
        std::uint64_t low = distribution(source);
        benchmark::DoNotOptimize(high);
        benchmark::DoNotOptimize(low);
    }
    reportPerId(state);
}
BENCHMARK(BM_ReferenceFourRandomDeviceReads);

} // namespace
