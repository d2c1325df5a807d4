// A new device's whole enrolment against the stand-in organisation server, as the
// provisioning handler runs it, broken down by the steps it reports: the RSA key (states 2
// to 3), the certificate request (3 to 4), the provisioning download with its import (4 to
// 6), the settings and phone book downloads (6 to 7) and the key-share upload (7 to 9),
// and the whole (1 to 10). Each iteration is a fresh device with its own databases and key
// store; medians and the slowest tenth are reported, as key generation varies widely.

#include "BenchSupport.h"
#include "DataEndpoints.h"
#include "DeviceEndpoints.h"
#include "EnrolmentEndpoints.h"
#include "KeyEndpoints.h"
#include "TestPki.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/ServerEndpointLoader.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/WebRequestProvider.h"
#include "platform/KeyFileStore.h"
#include "threads/EventSender.h"
#include "threads/RequestSender.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace vantorel;
using Clock = std::chrono::steady_clock;

constexpr const char* kFeatureDbKeyOnServer = "AC08C3EB-50CB-4BED-86C1-8E333fD73193";

// When each progress state arrived.
class StateTimes : public EventSender {
public:
    void sendEvent(const EventPtr& event) override {
        if (const auto progress = std::dynamic_pointer_cast<ProvisioningResp>(event)) {
            std::lock_guard lock(mutex_);
            // A state that is reported again overwrites its earlier time, so the last arrival
            // counts.
            times_[progress->getState()] = Clock::now();
            changed_.notify_all();
        }
    }
    // Waits for state 10 or 11; true for 10.
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before waiting, so an end that was reported
        // before this call is not missed. After 60 seconds without an end the wait gives up, and
        // the caller gets false just as for state 11.
        changed_.wait_for(lock, std::chrono::seconds(60),
                          [this] { return times_.count(10) || times_.count(11); });
        return times_.count(10) != 0;
    }
    double seconds(int from, int to) {
        std::lock_guard lock(mutex_);
        // Both states must have been reported, otherwise at() throws std::out_of_range.
        return std::chrono::duration<double>(times_.at(to) - times_.at(from)).count();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Clock::time_point> times_;
};

// The SDK thread as far as the enrolment uses it: the parts are counted where they arrive.
class SdkThread : public RequestSender {
public:
    SdkThread() : RequestSender("SdkThread") {}
    void sendRequest(const RequestPtr& request) override {
        // Handles the part directly on the thread that sends it, without a queue; other kinds of
        // request are dropped.
        if (const auto update = std::dynamic_pointer_cast<DownloadUpdate>(request)) {
            handler->handleDownloadedContent(update);
        }
    }
    // Must be set before the first DownloadUpdate arrives, as sendRequest does not check it for
    // null.
    std::shared_ptr<ProvisioningHandler> handler;
};

// Swallows whatever the handler sends to the core thread; the timings are taken from the events
// alone.
class CoreThread : public RequestSender {
public:
    CoreThread() : RequestSender("CoreThread") {}
    void sendRequest(const RequestPtr&) override {}
};

// One new device: its files, its handler and a thread that ticks its shared HTTP client.
class Device {
public:
    explicit Device(const std::string& rootCaFile) {
        // Both databases get their schema before the loader and the handler are given them.
        login->upgradeLoginDatabase();
        main->upgradeMainDatabase();
        loader->setDatabase(main);
        // The locator is filled before the handler is constructed with it, so that the handler can
        // look up the services from the start.
        locator->add(client);
        locator->add(keyStore);
        locator->add(keys);
        locator->add(std::make_shared<SystemStateHandler>());
        locator->add(std::make_shared<WebRequestProvider>(loader, keys));
        handler = std::make_shared<ProvisioningHandler>(locator, folder.file("tmp"), folder.file(""));
        sdkThread->handler = handler;
        handler->setRootCaFilePath(rootCaFile);
        handler->setLoginDatabase(login);
        handler->setDatabase(main);
        handler->setSdkThread(sdkThread);
        handler->setCoreThread(std::make_shared<CoreThread>());
        handler->setOutputThread(times);
        handler->start();
        handler->setDbKeyFromShares(SecureBytes(80, 0x11), SecureBytes(80, 0x22));
        // Started last, as the loop uses the client and the handler at once. A step that waits for
        // the next tick includes that sleep of a millisecond or more in its time.
        ticker = std::thread([this] {
            while (!done) {
                client->checkQueue();
                handler->periodicCheck();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~Device() {
        done = true;
        // Joined before anything is stopped, so no tick can reach a stopped handler or client.
        ticker.join();
        handler->stop();
        client->stop();
        // The handler was given sdkThread, which in turn holds the handler; dropping this side
        // keeps the two from owning each other.
        sdkThread->handler.reset();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Declared first because the initialisers below take their paths from it, and so destroyed
    // after the databases and the key store.
    bench::TempFolder folder;
    std::shared_ptr<Database> login =
        std::make_shared<Database>(folder.file("login.db"), schemaCreationScript, SecureBytes{}, false);
    std::shared_ptr<Database> main =
        std::make_shared<Database>(folder.file("main.db"), schemaCreationScript, SecureBytes(32, 7), false);
    std::shared_ptr<ServerEndpointLoader> loader = std::make_shared<ServerEndpointLoader>();
    std::shared_ptr<LocalKeyHandler> keyStore = std::make_shared<LocalKeyHandler>(
        folder.file(""),
        std::make_shared<SecureStorageHandlerLinux>(folder.file(""),
                                                    std::make_shared<KeyFileStore>(folder.file(""))),
        "");
    std::shared_ptr<KeysAndCertificatesHandler> keys = std::make_shared<KeysAndCertificatesHandler>(keyStore);
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    std::shared_ptr<StateTimes> times = std::make_shared<StateTimes>();
    std::shared_ptr<SdkThread> sdkThread = std::make_shared<SdkThread>();
    std::shared_ptr<ProvisioningHandler> handler;
    // Written by the destructor and read by the ticker thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread ticker;
};

// Sorts its own copy and cuts the position down to a whole index: of ten values, share 0.5 gives
// 4.5 and so the fifth smallest, share 0.9 gives 8.1 and so the ninth. The values must not be
// empty, as size() - 1 would wrap around.
double at(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void BM_Enrolment(benchmark::State& state) {
    bench::quietLog();
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    orgserver::OrgServer enrolmentServer("127.0.0.1", pki.serverOnlyTls());
    orgserver::OrgServer services("127.0.0.1", pki.mutualTls());
    enrolmentServer.start();
    services.start();
    const orgserver::DeviceCredentials credentials{"alice", "secret", "device-1"};
    orgserver::EnrolmentAccount account;
    // The values alice, secret and device-1 repeat those in credentials, with which the service
    // endpoints are installed; change them together.
    account.provision = {"example.org", "alice", "secret", "device-1", "Alice", "", "", ""};
    account.systemName = "Example";
    account.features = {{kFeatureDbKeyOnServer, "featureDbKeyOnServer", "1", 1}};
    const auto enrolment =
        orgserver::EnrolmentEndpoints::install(enrolmentServer, services, account, "inv-1");
    orgserver::KeyEndpoints::install(services, credentials);
    orgserver::DeviceEndpoints::install(services, credentials);
    const auto data = orgserver::DataEndpoints::install(services, credentials);
    // Both images are built once, ahead of the loop, so their making is in no measurement.
    const std::vector<unsigned char> settings = enrolment->settingsImage();
    const std::vector<unsigned char> phonebook =
        dataimages::DataImageBuilder().phonebook({2, 3}, "example.org", 1).bytes();
    data->serve(orgserver::DataEndpoints::Item::Settings, std::string(settings.begin(), settings.end()));
    data->serve(orgserver::DataEndpoints::Item::Phonebook, std::string(phonebook.begin(), phonebook.end()));
    const std::string url =
        enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=inv-1";

    struct Step {
        const char* name;
        int from;
        int to;
    };
    // The first five steps join up from state 2 to 9, while the total also spans 1 to 2 and 9 to
    // 10, so they need not add up to it. The ending of a name sets its unit.
    const std::vector<Step> steps{{"key_s", 2, 3},        {"request_ms", 3, 4},    {"provisioning_ms", 4, 6},
                                  {"downloads_ms", 6, 7}, {"key_upload_ms", 7, 9}, {"total_s", 1, 10}};
    // Local to one call, so when the library calls the function again with more iterations, the
    // figures start afresh.
    std::map<std::string, std::vector<double>> measured;
    for (auto _ : state) {
        // Creating the databases, the key store and the ticker thread stays out of the iteration's
        // time.
        state.PauseTiming();
        auto device = std::make_unique<Device>(pki.file("ca.pem"));
        state.ResumeTiming();
        device->handler->handleProvisioningRequest(std::make_shared<ProvisioningReq>(url));
        if (!device->times->waitForEnd()) {
            state.SkipWithError("the enrolment did not end provisioned");
            // SkipWithError does not leave the loop by itself; the return also skips the counters.
            return;
        }
        state.PauseTiming();
        for (const Step& step : steps) {
            const double seconds = device->times->seconds(step.from, step.to);
            measured[step.name].push_back(std::string(step.name).ends_with("_ms") ? seconds * 1000 : seconds);
        }
        // The teardown, with its join of the ticker, happens while the timer is still paused.
        device.reset();
        state.ResumeTiming();
    }
    for (const auto& [name, values] : measured) {
        state.counters[name] = at(values, 0.5);
        // Puts the mark before the unit by splitting at the last underscore: key_upload_ms becomes
        // key_upload_p90_ms.
        state.counters[name.substr(0, name.rfind('_')) + "_p90" + name.substr(name.rfind('_'))] =
            at(values, 0.9);
    }
}
// Wall-clock time is used because much of the work runs on the ticker thread while the benchmark's
// own thread waits, which its CPU time would not show.
BENCHMARK(BM_Enrolment)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MinTime(vantorel::bench::minTimeOrBrief(20.0));

} // namespace
