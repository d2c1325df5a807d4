// Cost of the SDK log front end: a call below the cutoff, and one line delivered to
// the application's log function.

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <benchmark/benchmark.h>

namespace {

void discard(int level, const char* line) {
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(line);
}

void setUpLog(int sdkLevel) {
    vantorel::LogBackend::instance().setStderrVerbosity(vantorel::logbackend::kVerbosityOff);
    vantorel::setLogCallback(&discard);
    vantorel::setLogLevel(sdkLevel);
}

void BM_LogBelowCutoff(benchmark::State& state) {
    setUpLog(2);
    int value = 42;
    for (auto _ : state) {
        VLOG(1, "value %d", value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LogBelowCutoff);

void BM_LogOneDeliveredLine(benchmark::State& state) {
    setUpLog(6);
    int value = 42;
    for (auto _ : state) {
        VLOG(1, "Delivered line with a number %d and a text %s", value, "abcdefghijklmnopqrstuvwxyz");
    }
}
BENCHMARK(BM_LogOneDeliveredLine);

} // namespace
