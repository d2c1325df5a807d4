// Moving an account from one engine to another through the stand-in's migration endpoints:
// 10,000 messages, 100 of them with an attachment of 1 MiB (100 MiB in all). Both engines use
// the fake transport and are enrolled at stand-ins of their own; the migration endpoints live
// on a third server that both endpoint tables name.
//
// The old device's content is written straight into its main database (sending 10,000
// messages through the engine would take longer than the move itself); the attachments' files
// lie in its storage folder. Then, as the two users do: the new device starts the import and
// uploads its certificate, the old device exports (the stand-in keeps the key package back
// until the export is over, so that the import never finds an attachment still missing), and
// the new device imports.
//
// A second case moves the account as its user waits for it: 10,000 messages and 20 attachments
// of 1 MiB (20 MiB), the old device exporting as soon as the new device's certificate is up,
// nothing held back, timed from the start of the import until the new device holds every
// attachment ("move_s"; the goal on the development machine is 5 s or less, Release build).
// Its sizes come from the environment when set: TAVIMO_BENCH_MIGRATION_MESSAGES,
// TAVIMO_BENCH_MIGRATION_ATTACHMENTS and TAVIMO_BENCH_MIGRATION_ATTACHMENT_KIB.
//
// Figures: the time of each step of either side (counters "export_<step>_s" and
// "import_<step>_s", from the state each side stores when it enters a step, taken from the log
// lines), the export as a whole, and the import from the key package on ("import_moving_s").
// The import's FetchEncDbKey step holds its wait for the old device: the whole export and up
// to the import's 10 s retry delay; it is no work of the import's. Figures taken on the shared,
// loaded development machine vary between runs.

#include "BenchSupport.h"
#include "EnrolledDevice.h"
#include "MigrationContent.h"
#include "MigrationEndpoints.h"
#include "TestPki.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationExportState.h"
#include "communication-sdk/MigrationImportState.h"
#include "db/Database.h"
#include "handlers/state/StartupStateHandler.h"
#include "misc/LogBackend.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "alice";
constexpr int kMessages = 10000;
constexpr int kAttachments = 100;
constexpr std::size_t kAttachmentBytes = std::size_t{1} << 20;
// The brief run moves a tenth of the messages and attachments of 64 KiB each.
constexpr std::size_t kBriefAttachmentBytes = std::size_t{64} << 10;
// A whole move under the sanitizers on a loaded machine stays well within this.
constexpr auto kMoveBound = std::chrono::minutes(15);

template <class Predicate> bool waitUpTo(Clock::duration bound, Predicate predicate) {
    const auto deadline = Clock::now() + bound;
    while (!predicate()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The steps each side enters, with the time, from the state store's log lines.
class StepClock {
public:
    struct Entry {
        Clock::time_point at;
        std::string step;
    };

    StepClock() { vantorel::LogBackend::instance().addCallback(kId, &StepClock::onLine, this, 1); }
    ~StepClock() { vantorel::LogBackend::instance().removeCallback(kId); }
    StepClock(const StepClock&) = delete;
    StepClock& operator=(const StepClock&) = delete;

    std::vector<Entry> entries(const std::string& side) const {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(side);
        return found == entries_.end() ? std::vector<Entry>() : found->second;
    }
    // The last step the side entered ("" before any).
    std::string last(const std::string& side) const {
        const auto all = entries(side);
        return all.empty() ? "" : all.back().step;
    }
    bool ended(const std::string& side) const {
        const std::string step = last(side);
        return step == "AllDone" || step == "Error";
    }
    // Seconds in each step, a step entered again (one upload per attachment) summed up; the
    // last step ends at its entry.
    std::map<std::string, double> secondsPerStep(const std::string& side) const {
        const auto all = entries(side);
        std::map<std::string, double> seconds;
        for (std::size_t i = 0; i + 1 < all.size(); ++i) {
            seconds[all[i].step] += std::chrono::duration<double>(all[i + 1].at - all[i].at).count();
        }
        return seconds;
    }

private:
    static constexpr const char* kId = "migration-step-clock";

    static void onLine(void* self, const vantorel::LogBackend::Message& message) {
        static constexpr const char* kSides[] = {"export", "import"};
        for (const char* side : kSides) {
            const std::string marker = std::string("Store migration ") + side + " state '";
            const char* found = std::strstr(message.text, marker.c_str());
            if (found == nullptr) {
                continue;
            }
            std::string step(found + marker.size());
            step = step.substr(0, step.find('\''));
            // "MigrationExportStateInternalFetchMigCert" -> "FetchMigCert"
            const std::string internal = "StateInternal";
            if (const auto at = step.find(internal); at != std::string::npos) {
                step = step.substr(at + internal.size());
            }
            auto* clock = static_cast<StepClock*>(self);
            std::lock_guard lock(clock->mutex_);
            clock->entries_[side].push_back({Clock::now(), step});
        }
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Entry>> entries_;
};

// One of the user's devices: an engine with the fake transport over folders of its own,
// enrolled at a stand-in of its own whose endpoint table also names the migration endpoints.
class UserDevice : public vantorel::bench::EnrolledDevice {
public:
    UserDevice(const std::string& deviceKey, const std::string& threadSuffix,
               const std::vector<dataimages::Endpoint>& migrationRows)
        : EnrolledDevice({.user = kUser,
                          .deviceKey = deviceKey,
                          .inviteId = "inv-" + deviceKey,
                          .certificateCommonName = kUser,
                          .moreEndpoints = migrationRows},
                         threadSuffix) {}

    long long count(const std::string& query) const {
        const vantorel::DatabaseResult rows = database().executeQuery(query, {}, true);
        return rows.empty() ? -1 : rows.front().getInt("n");
    }
};

// The old device's account: the messages, every hundredth message with an attachment of the
// size, sent one a second, the newest last.
void fillOldDevice(UserDevice& device, int messages, int attachments, std::size_t attachmentBytes) {
    vantorel::test::storeTextMessages(device.database(), messages - attachments, 1700000000000);
    const std::string content(attachmentBytes, 'x');
    for (int i = 0; i < attachments; ++i) {
        vantorel::test::storeAttachedMessage(device.database(), device.storage(), "file-" + std::to_string(i),
                                             1700000000500 + std::int64_t{i} * 100000, content);
    }
}

// The stand-in that offers the migration endpoints and the user's two devices enrolled with
// them: the old one filled, the new one waiting for the user's choice of a migration.
class TwoDevices {
public:
    TwoDevices(int messages, int attachments, std::size_t attachmentBytes) {
        migrationServer.start();
        migration = orgserver::MigrationEndpoints::install(migrationServer, kUser);
        const auto rows = orgserver::MigrationEndpoints::endpointRows(migrationServer);
        oldDevice = std::make_unique<UserDevice>("device-old", "o", rows);
        newDevice = std::make_unique<UserDevice>("device-new", "n", rows);
        fillOldDevice(*oldDevice, messages, attachments, attachmentBytes);
        newDevice->engine().setStartupState(vantorel::StartupStateHandler::kWaitingForMigrationChoice);
    }
    // The new device opens the session and uploads its certificate; false when it did not.
    bool startImport() {
        newDevice->engine().startMigrationImport(nullptr);
        return waitUpTo(kMoveBound, [&] { return !migration->certificate().empty(); });
    }
    void startExport() { oldDevice->engine().startMigrationExport(migration->sessionId(), nullptr); }

    orgserver::OrgServer migrationServer{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    std::shared_ptr<orgserver::MigrationEndpoints> migration;
    std::unique_ptr<UserDevice> oldDevice;
    std::unique_ptr<UserDevice> newDevice;
};

// The number in the environment variable, or the fallback when it is not set or no number.
long long fromEnvironment(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return fallback;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 ? value : fallback;
}

void addStepCounters(benchmark::State& state, const StepClock& steps, const std::string& side) {
    for (const auto& [step, seconds] : steps.secondsPerStep(side)) {
        state.counters[side + "_" + step + "_s"] = seconds;
    }
}

void BM_EngineMigration(benchmark::State& state) {
    vantorel::bench::quietLog();
    const int messages = vantorel::bench::countOrTenth(kMessages);
    const int attachments = vantorel::bench::countOrTenth(kAttachments);
    const std::size_t attachmentBytes =
        vantorel::bench::briefRun() ? kBriefAttachmentBytes : kAttachmentBytes;

    for (auto _ : state) {
        TwoDevices devices(messages, attachments, attachmentBytes);
        const auto& migration = devices.migration;
        UserDevice& newDevice = *devices.newDevice;
        StepClock steps;

        // The key package stays back until the old device is done.
        migration->holdKeyPackage(true);
        const auto importStart = Clock::now();
        if (!devices.startImport()) {
            state.SkipWithError("the new device uploaded no certificate");
            break;
        }
        const auto exportStart = Clock::now();
        devices.startExport();
        if (!waitUpTo(kMoveBound, [&] { return steps.ended("export"); }) ||
            steps.last("export") != "AllDone") {
            state.SkipWithError(("the export ended at " + steps.last("export")).c_str());
            break;
        }
        const auto exportEnd = Clock::now();
        migration->holdKeyPackage(false);
        if (!waitUpTo(kMoveBound, [&] { return steps.ended("import"); }) ||
            steps.last("import") != "AllDone") {
            state.SkipWithError(("the import ended at " + steps.last("import")).c_str());
            break;
        }
        const auto importEnd = Clock::now();

        // Everything arrived on the new device.
        const long long moved = newDevice.count("SELECT COUNT(*) AS n FROM messages;");
        const long long files =
            newDevice.count("SELECT COUNT(*) AS n FROM attachments WHERE migration_status = 3;");
        if (moved != messages || files != attachments) {
            state.SkipWithError(
                ("moved " + std::to_string(moved) + " messages and " + std::to_string(files) + " attachments")
                    .c_str());
            break;
        }

        // The import's own work: from the key package's arrival on.
        const auto importEntries = steps.entries("import");
        Clock::time_point keyArrived = importEnd;
        for (const auto& entry : importEntries) {
            if (entry.step == "FetchChatsDb") {
                keyArrived = entry.at;
                break;
            }
        }
        const double exportSeconds = std::chrono::duration<double>(exportEnd - exportStart).count();
        const double importMovingSeconds = std::chrono::duration<double>(importEnd - keyArrived).count();
        state.SetIterationTime(exportSeconds + importMovingSeconds);
        state.counters["export_s"] = exportSeconds;
        state.counters["import_moving_s"] = importMovingSeconds;
        state.counters["import_until_export_started_s"] =
            std::chrono::duration<double>(exportStart - importStart).count();
        addStepCounters(state, steps, "export");
        addStepCounters(state, steps, "import");
        state.counters["messages"] = static_cast<double>(messages);
        state.counters["attachment_MiB"] =
            static_cast<double>(attachmentBytes) * attachments / static_cast<double>(std::size_t{1} << 20);
    }
    state.SetLabel("export + import after the key package; shared loaded machine");
}

void BM_EngineMigrationAsTheUserWaits(benchmark::State& state) {
    vantorel::bench::quietLog();
    const int messages =
        static_cast<int>(fromEnvironment("TAVIMO_BENCH_MIGRATION_MESSAGES", vantorel::bench::countOrTenth(kMessages)));
    const int attachments = static_cast<int>(fromEnvironment("TAVIMO_BENCH_MIGRATION_ATTACHMENTS", 20));
    const auto attachmentBytes =
        static_cast<std::size_t>(fromEnvironment("TAVIMO_BENCH_MIGRATION_ATTACHMENT_KIB",
                                                 vantorel::bench::briefRun() ? 64 : 1024)) << 10;

    for (auto _ : state) {
        TwoDevices devices(messages, attachments, attachmentBytes);
        UserDevice& newDevice = *devices.newDevice;
        StepClock steps;

        const auto start = Clock::now();
        if (!devices.startImport()) {
            state.SkipWithError("the new device uploaded no certificate");
            break;
        }
        devices.startExport();
        if (!waitUpTo(kMoveBound, [&] { return steps.ended("import") && steps.ended("export"); }) ||
            steps.last("import") != "AllDone" || steps.last("export") != "AllDone") {
            state.SkipWithError(("the import ended at " + steps.last("import") + ", the export at " +
                                 steps.last("export"))
                                    .c_str());
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long long files =
            newDevice.count("SELECT COUNT(*) AS n FROM attachments WHERE migration_status = 3;");
        if (newDevice.count("SELECT COUNT(*) AS n FROM messages;") != messages || files != attachments) {
            state.SkipWithError(("moved " + std::to_string(files) + " attachments").c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["move_s"] = seconds;
        addStepCounters(state, steps, "export");
        addStepCounters(state, steps, "import");
        state.counters["messages"] = static_cast<double>(messages);
        state.counters["attachment_MiB"] =
            static_cast<double>(attachmentBytes) * attachments / static_cast<double>(std::size_t{1} << 20);
    }
    state.SetLabel("from the start of the import until every file is on the new device");
}

} // namespace

BENCHMARK(BM_EngineMigration)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EngineMigrationAsTheUserWaits)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
