// 1,000 sequential GET requests with mutual TLS to the stand-in organisation server on
// 127.0.0.1, each on a fresh engine as the HTTP client makes them. Every attempt opens a
// fresh connection with a full TLS handshake, by design; the counters show what that
// costs: requests per second, the share of the time spent in the TLS handshake, and the
// median and tail of the request times.

#include "BenchSupport.h"
#include "OrgServer.h"
#include "TestPki.h"
#include "http/CurlHandler.h"
#include "http/HttpRequest.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRequests = 1000;

vantorel::HttpTlsConfig clientTls(const orgserver::TestPki& pki) {
    return {pki.read("ca.pem"), pki.read("client.pem"), vantorel::SecureString(pki.read("client.key"))};
}

void BM_SequentialMutualTlsRequests(benchmark::State& state) {
    vantorel::bench::quietLog();
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    orgserver::OrgServer server("127.0.0.1", pki.mutualTls());
    server.start();
    server.scripted().script("/settingsTimestamp", orgserver::Answer(200, "{\"timestamp\":1700000000}"));
    const std::string url = server.url("/settingsTimestamp");
    const vantorel::HttpTlsConfig tls = clientTls(pki);

    std::vector<double> milliseconds;
    double handshakeSeconds = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        vantorel::CurlHandler engine(tls);
        const auto start = std::chrono::steady_clock::now();
        const auto response = engine.execute(std::make_shared<vantorel::HttpRequest>(url));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (response->getStatus() != 200) {
            state.SkipWithError("a request failed");
            break;
        }
        const vantorel::CurlTransfer::Timings timings = engine.getLastTimings();
        handshakeSeconds += static_cast<double>(timings.handshakeDone - timings.connected) / 1e6;
        totalSeconds += took.count();
        milliseconds.push_back(took.count() * 1e3);
    }
    server.stop();
    if (milliseconds.empty()) {
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto percentile = [&milliseconds](double p) {
        return milliseconds[static_cast<std::size_t>(p * static_cast<double>(milliseconds.size() - 1))];
    };
    state.counters["requests_per_s"] = static_cast<double>(milliseconds.size()) / totalSeconds;
    state.counters["handshake_share"] = handshakeSeconds / totalSeconds;
    state.counters["median_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = milliseconds.back();
}
BENCHMARK(BM_SequentialMutualTlsRequests)
    ->Iterations(vantorel::bench::iterationsOrOne(kRequests))
    ->Unit(benchmark::kMillisecond);

} // namespace
