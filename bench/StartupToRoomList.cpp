// Start-up as the user sees it: from building the messenger of an enrolled device (database key
// kept on the device, fake transport) until the application holds the first room list, for an
// account with TAVIMO_BENCH_ROOMS rooms (1,000 unless set) of two members and
// TAVIMO_BENCH_MESSAGES_PER_ROOM messages each (100 unless set). The counter
// to_database_open_ms is the part until the application is told that the main database is open,
// database_open_to_room_list_ms the rest, until the application holds the room list.
//
// Beside it, opening the same main database file on its own: as the SDK opens it (its raw key)
// and, for reference, as earlier versions did, with the database key as passphrase, which
// SQLCipher stretches with its key derivation at every open. And the check a connection runs
// when it opens the file, against a cheaper one of the schema table and the freelist count and
// the full integrity check: its cost, and whether it finds a page damaged in the file. Figures
// taken on the shared, loaded development machine vary between runs.

#include "BenchSupport.h"
#include "EnrolledDevice.h"
#include "SeededAccount.h"
#include "communication-sdk/ChatEvents.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DatabaseResult.h"
#include "db/GenericDatabase.h"
#include "db/SchemaUpgradeChain.h"
#include "messenger/MessengerImpl.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vantorel::test::eventually;
using vantorel::test::StandInAccount;

int sizeFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}
int roomCount() {
    return vantorel::bench::countOrTenth(sizeFromEnvironment("TAVIMO_BENCH_ROOMS", 1000));
}
int messagesPerRoom() {
    return sizeFromEnvironment("TAVIMO_BENCH_MESSAGES_PER_ROOM", 100);
}

// The account's people (two for each room), rooms and messages, as the seeded desktop account
// has them.
std::string account(int rooms, int perRoom) {
    return vantorel::bench::SeededAccount::peopleScript(2 * rooms) +
           vantorel::bench::SeededAccount::roomsScript(rooms, static_cast<long long>(rooms) * perRoom);
}

// The enrolled device with the account written into its main database, not running.
std::unique_ptr<vantorel::bench::EnrolledDevice> busyDevice(int rooms, int perRoom) {
    auto device = std::make_unique<vantorel::bench::EnrolledDevice>(
        StandInAccount::Options{.inviteId = "inv-bench", .keyOnServer = false});
    device->database().executeScript(account(rooms, perRoom), true);
    device->stop();
    return device;
}

void setSizeCounters(benchmark::State& state, int rooms, int perRoom) {
    state.counters["rooms"] = rooms;
    state.counters["messages"] = static_cast<double>(rooms) * perRoom;
}

// The first room list the application asks for once the database is open: its number of rooms,
// 0 when none came within a minute.
std::size_t waitForRoomList(vantorel::test::TestMessenger& messenger) {
    // Shared with the callback, which may come after a wait that gave up. It keeps only the
    // count: the answer holds the callback, which would hold the answer.
    struct Arrival {
        std::mutex mutex;
        std::condition_variable arrived;
        bool done = false;
        std::size_t rooms = 0;
    };
    const auto arrival = std::make_shared<Arrival>();
    messenger.getRoomList(false, [arrival](vantorel::EventPtr event) {
        const auto list = std::dynamic_pointer_cast<vantorel::GetRoomListResp>(event);
        std::lock_guard lock(arrival->mutex);
        arrival->rooms = list ? list->getRooms().size() : 0;
        arrival->done = true;
        arrival->arrived.notify_all();
    });
    std::unique_lock lock(arrival->mutex);
    arrival->arrived.wait_for(lock, std::chrono::seconds(60), [&] { return arrival->done; });
    return arrival->rooms;
}

void BM_StartupToRoomList(benchmark::State& state) {
    vantorel::bench::quietLog();
    const int rooms = roomCount();
    const int perRoom = messagesPerRoom();
    const auto device = busyDevice(rooms, perRoom);
    double toOpen = 0;
    double openToList = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto& messenger = device->start();
        const auto opened = Clock::now();
        const std::size_t listed = waitForRoomList(messenger);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        toOpen += std::chrono::duration<double, std::milli>(opened - begin).count();
        openToList += std::chrono::duration<double, std::milli>(end - opened).count();
        device->stop();
        if (listed != static_cast<std::size_t>(rooms)) {
            state.SkipWithError("the room list did not hold every room");
            break;
        }
    }
    state.counters["to_database_open_ms"] = benchmark::Counter(toOpen, benchmark::Counter::kAvgIterations);
    state.counters["database_open_to_room_list_ms"] =
        benchmark::Counter(openToList, benchmark::Counter::kAvgIterations);
    setSizeCounters(state, rooms, perRoom);
}

// The account's main database file under the key, with its indexes, in the folder.
std::string mainDatabaseFile(const vantorel::bench::TempFolder& folder, const vantorel::SecureBytes& key,
                             int rooms, int perRoom) {
    const std::string path = folder.file("vantorel_main.sqlite");
    vantorel::Database db(path, vantorel::schemaCreationScript, key, false);
    db.upgradeMainDatabase();
    db.executeScript(account(rooms, perRoom), true);
    db.ensureIndexes();
    return path;
}

const std::string kDatabaseKeyText = "vox640:0123456789abcdef0123456789abcdef";

// The account's main database on its own; argument 1 opens it as the SDK does (its raw key), 0
// a copy keyed with the database key as passphrase, as earlier versions opened it.
void BM_OpenMainDatabase(benchmark::State& state) {
    vantorel::bench::quietLog();
    const bool raw = state.range(0) != 0;
    const int rooms = roomCount();
    const int perRoom = messagesPerRoom();
    vantorel::bench::TempFolder folder;
    const vantorel::SecureBytes key(kDatabaseKeyText.begin(), kDatabaseKeyText.end());
    const std::string path = mainDatabaseFile(folder, key, rooms, perRoom);
    const std::string passphrased = folder.file("passphrased.sqlite");
    {
        vantorel::Database db(path, vantorel::schemaCreationScript, key, false);
        db.executeKeyedAttach("ATTACH DATABASE ? AS passphrased KEY ?", passphrased, key);
        db.executeScript("SELECT sqlcipher_export('passphrased'); DETACH DATABASE passphrased;");
    }
    for (auto _ : state) {
        if (raw) {
            vantorel::Database db(path, vantorel::schemaCreationScript, key, false);
            benchmark::DoNotOptimize(db.isOpen());
        } else {
            vantorel::GenericDatabase db(passphrased, vantorel::schemaCreationScript, key, false);
            benchmark::DoNotOptimize(db.isOpen());
        }
    }
    state.SetLabel(raw ? "raw key" : "reference: passphrase");
    setSizeCounters(state, rooms, perRoom);
}

// A check a connection may run on the database it has just opened: its statements, each with
// the column whose first row must read "ok" (none: the statement only has to run).
struct OpeningCheck {
    const char* label;
    std::vector<std::pair<std::string, std::string>> statements;
};
const OpeningCheck kOpeningChecks[] = {
    {"quick_check, run at every open", {{"PRAGMA quick_check", "quick_check"}}},
    {"schema table and freelist count only",
     {{"PRAGMA quick_check(sqlite_schema)", "quick_check"}, {"PRAGMA freelist_count", ""}}},
    {"reference: integrity_check", {{"PRAGMA integrity_check", "integrity_check"}}},
};

// Whether the check passes on a connection opened without a check of its own.
bool passes(const std::string& path, const vantorel::SecureBytes& key, const OpeningCheck& check) {
    try {
        vantorel::Database db(path, vantorel::schemaCreationScript, key, true);
        for (const auto& [statement, column] : check.statements) {
            const vantorel::DatabaseResult rows = db.executeQuery(statement);
            if (!column.empty() && vantorel::getFirstRowText(rows, column) != "ok") {
                return false;
            }
        }
        return true;
    } catch (const vantorel::DatabaseError&) {
        return false;
    }
}

// A copy of the file with bytes in the middle of a page half-way through it overwritten, as
// a damaged disk or a changed file leaves it.
std::string damagedCopy(const vantorel::bench::TempFolder& folder, const std::string& path) {
    const std::string copy = folder.file("damaged.sqlite");
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    constexpr std::streamoff kPage = 4096;
    const std::streamoff pages = static_cast<std::streamoff>(std::filesystem::file_size(copy)) / kPage;
    file.seekp(pages / 2 * kPage + 1000);
    const std::string damage(64, '\x5a');
    file.write(damage.data(), static_cast<std::streamsize>(damage.size()));
    return copy;
}

// What a check at opening costs on the account's main database, and whether it finds a damaged
// page: the connection opens without a check, takes the page cache of an ordinary open, then
// runs the one of the argument (an index into kOpeningChecks); only the check is timed.
void BM_MainDatabaseOpeningCheck(benchmark::State& state) {
    vantorel::bench::quietLog();
    const OpeningCheck& check = kOpeningChecks[state.range(0)];
    const int rooms = roomCount();
    const int perRoom = messagesPerRoom();
    vantorel::bench::TempFolder folder;
    const vantorel::SecureBytes key(kDatabaseKeyText.begin(), kDatabaseKeyText.end());
    const std::string path = mainDatabaseFile(folder, key, rooms, perRoom);
    for (auto _ : state) {
        state.PauseTiming();
        {
            vantorel::Database db(path, vantorel::schemaCreationScript, key, true);
            // The page cache an ordinary open gives the connection before its check.
            db.executeQuery("PRAGMA cache_size=20000");
            state.ResumeTiming();
            for (const auto& statement : check.statements) {
                benchmark::DoNotOptimize(db.executeQuery(statement.first));
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetLabel(check.label);
    state.counters["passes_sound_file"] = passes(path, key, check) ? 1 : 0;
    state.counters["finds_damaged_page"] = passes(damagedCopy(folder, path), key, check) ? 0 : 1;
    setSizeCounters(state, rooms, perRoom);
}

} // namespace

BENCHMARK(BM_StartupToRoomList)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(5));
BENCHMARK(BM_OpenMainDatabase)
    ->ArgName("raw_key")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(5));
BENCHMARK(BM_MainDatabaseOpeningCheck)
    ->ArgName("check")
    ->DenseRange(0, std::size(kOpeningChecks) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(5));
