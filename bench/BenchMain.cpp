// The main of the benchmark programs: Google Benchmark as its own main runs them. In the brief
// run (TAVIMO_BENCH_BRIEF) the keyed SQLite's key derivation is made cheap, as in the tests:
// that run shows that each benchmark still works, not how fast it is, and under the sanitizers
// the derivation's rounds took most of the engine benchmarks' time. Full runs derive as the
// product does.
#include "BenchSupport.h"
#include "QuickKeyDerivation.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (vantorel::bench::briefRun()) {
        vantorel::test::useQuickKeyDerivation();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
