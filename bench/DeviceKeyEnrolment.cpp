// What enrolment spends on the device's identity: a new 3072-bit RSA key and the
// certificate request for it, made as the provisioning handler makes them. Each iteration
// also times OpenSSL's own key generation of the same size (the openssl program, so its
// start-up of a few milliseconds is included). Key generation searches for primes, so single
// times vary widely: the medians and the slowest tenth of 20 seconds of iterations are
// reported, with the ratio of the medians (ours / OpenSSL's).

#include "BenchSupport.h"
#include "crypto/KeyHandling.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kOpensslKeyGeneration =
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out /dev/null 2>/dev/null";

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// values sorted ascending; the value below which the given share of them lies.
double at(const std::vector<double>& values, double share) {
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void BM_DeviceKeyAndRequest(benchmark::State& state) {
    vantorel::bench::quietLog();
    std::vector<double> keySeconds;
    std::vector<double> requestSeconds;
    std::vector<double> opensslSeconds;
    for (auto _ : state) {
        vantorel::SecureString key;
        keySeconds.push_back(seconds([&] { key = vantorel::generateRsaPrivateKey(); }));
        std::string request;
        requestSeconds.push_back(seconds([&] { request = vantorel::createCertificateSigningRequest(key); }));
        if (key.empty() || request.empty()) {
            state.SkipWithError("key or request could not be made");
            return;
        }
        int status = 0;
        opensslSeconds.push_back(seconds([&] { status = std::system(kOpensslKeyGeneration); }));
        if (status != 0) {
            state.SkipWithError("openssl genpkey failed");
            return;
        }
    }
    for (std::vector<double>* values : {&keySeconds, &requestSeconds, &opensslSeconds}) {
        std::sort(values->begin(), values->end());
    }
    state.counters["key_s"] = at(keySeconds, 0.5);
    state.counters["key_p90_s"] = at(keySeconds, 0.9);
    state.counters["request_ms"] = at(requestSeconds, 0.5) * 1000;
    state.counters["openssl_key_s"] = at(opensslSeconds, 0.5);
    state.counters["openssl_key_p90_s"] = at(opensslSeconds, 0.9);
    state.counters["ratio"] = (at(keySeconds, 0.5) + at(requestSeconds, 0.5)) / at(opensslSeconds, 0.5);
}
BENCHMARK(BM_DeviceKeyAndRequest)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MinTime(vantorel::bench::minTimeOrBrief(20.0));

} // namespace
