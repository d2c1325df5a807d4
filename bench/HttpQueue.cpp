// Queue latency of a small request behind one slow download on the HTTP client: both are
// queued at once on a client with mutual TLS to the stand-in organisation server, whose
// download answers after 2 s. The client runs one request at a time and starts the next
// as soon as the previous one ends, so the small request waits for the download only, not
// for the next tick as it did before (up to a second). The argument is the tick interval in
// milliseconds: 1 for a busy SDK thread, 1000 for an idle one (its loop waits at most a
// second). Counters: the small request's time from queuing to its result (the manual
// time), and how much of it came after the download had ended.

#include "BenchSupport.h"
#include "OrgServer.h"
#include "TestPki.h"
#include "http/HttpClient.h"
#include "http/HttpRequest.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kSlowDownload{2};

vantorel::HttpTlsConfig clientTls(const orgserver::TestPki& pki) {
    return {pki.read("ca.pem"), pki.read("client.pem"), vantorel::SecureString(pki.read("client.key"))};
}

// Queues the request; the future holds the time its result arrived (or the error code).
std::future<Clock::time_point> queue(vantorel::HttpClient& client, const std::string& url) {
    auto done = std::make_shared<std::promise<Clock::time_point>>();
    client.addRequest(
        std::make_shared<vantorel::HttpRequest>(url),
        [done](std::shared_ptr<vantorel::HttpResponse>) { done->set_value(Clock::now()); },
        [done](vantorel::HttpError error) {
            done->set_exception(
                std::make_exception_ptr(std::runtime_error("error " + std::to_string(error))));
        });
    return done->get_future();
}

void BM_SmallRequestBehindSlowDownload(benchmark::State& state) {
    vantorel::bench::quietLog();
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    orgserver::OrgServer server("127.0.0.1", pki.mutualTls());
    server.start();
    server.scripted().script("/download", orgserver::Answer::delayed(
                                              kSlowDownload, orgserver::Answer(200, std::string(4096, 'x'))));
    server.scripted().script("/small", orgserver::Answer(200, "{}"));
    vantorel::HttpClient client(clientTls(pki));
    const std::chrono::milliseconds tick(state.range(0));
    std::atomic<bool> ticking{true};
    std::thread sdkThread([&] {
        while (ticking) {
            client.checkQueue();
            std::this_thread::sleep_for(tick);
        }
    });

    double afterDownloadSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point queued = Clock::now();
        std::future<Clock::time_point> download = queue(client, server.url("/download"));
        std::future<Clock::time_point> small = queue(client, server.url("/small"));
        try {
            const Clock::time_point downloaded = download.get();
            const Clock::time_point answered = small.get();
            state.SetIterationTime(std::chrono::duration<double>(answered - queued).count());
            afterDownloadSeconds += std::chrono::duration<double>(answered - downloaded).count();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    ticking = false;
    sdkThread.join();
    client.stop();
    server.stop();
    if (state.iterations() > 0) {
        state.counters["after_download_ms"] =
            afterDownloadSeconds * 1e3 / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_SmallRequestBehindSlowDownload)
    ->Arg(1)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
