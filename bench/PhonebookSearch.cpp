// The phone book search as the user types "john" over 100,000 users (TAVIMO_BENCH_USERS=1000000
// for another count; the first one given counts), through the phone book
// handler on a keyed main database whose participant cache was filled when it opened:
// - "j" is a first query (the filters and the text search over every phone book user, in
//   memory);
// - "jo", "joh" and "john" are the next keystrokes, also answered in memory (a cache without
//   the members narrows the previous result instead). Target: 10 ms each.
// Each iteration times one keystroke after the ones before it ran untimed, until its answer is
// in hand; releasing the answer's participants afterwards is reported apart. The reference in
// the same run: the first query as the SELECT answers it, on the same filled cache.
// And the memory that the filled participant cache of 100,000 users holds: resident and heap.
// And a first keystroke while the whole phone book is filled in the background, as at start,
// with the fill's whole time (target: 1 s at 100,000 users).

#include "BenchSupport.h"
#include "handlers/directory/PhonebookHandler.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using vantorel::bench::BenchMainDatabase;
using vantorel::bench::quietLog;

const int kUsers = vantorel::bench::sizesFrom("TAVIMO_BENCH_USERS", {100000}).front();
const char* const kKeystrokes[] = {"j", "jo", "joh", "john"};

// 100,000 registered phone book users of the account's domain, each with one device that can
// call and message, their names, titles, departments and companies mixed from small lists.
const std::string kPhonebook =
    "INSERT INTO systems (domain, name, userid) VALUES ('example.org', 'Example', 'me@example.org');"
    "CREATE TEMP TABLE first_names (k INT, name TEXT);"
    "INSERT INTO first_names VALUES (0, 'John'), (1, 'Anna'), (2, 'Peter'), (3, 'Maria'), (4, 'Thomas'), "
    "(5, 'Julia'), (6, 'Michael'), (7, 'Laura'), (8, 'Daniel'), (9, 'Sophie'), (10, 'Jürgen'), (11, "
    "'Renée'), "
    "(12, 'Oliver'), (13, 'Charlotte'), (14, 'Ahmed'), (15, 'Mei'), (16, 'Lukas'), (17, 'Eva'), (18, "
    "'Jonas'), "
    "(19, 'Hannah');"
    "CREATE TEMP TABLE last_names (k INT, name TEXT);"
    "INSERT INTO last_names VALUES (0, 'Smith'), (1, 'Müller'), (2, 'Johnson'), (3, 'Schneider'), (4, "
    "'Brown'), "
    "(5, 'Fischer'), (6, 'Weber'), (7, 'Meyer'), (8, 'Wagner'), (9, 'Becker'), (10, 'Schulz'), (11, "
    "'Hoffmann'), "
    "(12, 'Nguyen'), (13, 'García'), (14, 'Rossi'), (15, 'Kowalski'), (16, 'Jensen'), (17, 'Dubois'), "
    "(18, 'O''Brien'), (19, 'Van der Berg');"
    "CREATE TEMP TABLE departments (k INT, name TEXT);"
    "INSERT INTO departments VALUES (0, 'Sales'), (1, 'Engineering'), (2, 'Finance'), (3, 'Human "
    "Resources'), "
    "(4, 'Support'), (5, 'Legal'), (6, 'Marketing'), (7, 'Operations');"
    "CREATE TEMP TABLE companies (k INT, name TEXT);"
    "INSERT INTO companies VALUES (0, 'Acme'), (1, 'Globex'), (2, 'Initech'), (3, 'Umbrella'), "
    "(4, 'Stark Industries');"
    "CREATE TEMP TABLE titles (k INT, name TEXT);"
    "INSERT INTO titles VALUES (0, 'Engineer'), (1, 'Manager'), (2, 'Director'), (3, 'Assistant'), "
    "(4, 'Consultant'), (5, 'Team Lead'), (6, '');"
    "INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, title, company, department, sipid, "
    "server_userid, registered_vantorel, type) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
    std::to_string(kUsers - 1) +
    ") "
    "SELECT 'user-' || i || '@example.org', 'example.org', 1, f.name, l.name || (i % 97), t.name, c.name, "
    "d.name, "
    "'sip:user-' || i || '@vrmq.example.org', 'server-' || i, 1, 1 FROM n "
    "JOIN first_names f ON f.k = (i * 7) % 20 JOIN last_names l ON l.k = (i * 13 + i / 20) % 20 "
    "JOIN titles t ON t.k = (i * 3) % 7 JOIN companies c ON c.k = (i / 7) % 5 "
    "JOIN departments d ON d.k = (i * 11) % 8;"
    "INSERT INTO devices (id, userid) SELECT rowid, id FROM users;"
    "INSERT INTO capabilities (deviceid, flag) SELECT id, 'VOIP' FROM devices;"
    "INSERT INTO capabilities (deviceid, flag) SELECT id, 'MESSAGE' FROM devices;";

BenchMainDatabase& phonebookDatabase() {
    static BenchMainDatabase database(kPhonebook);
    return database;
}

std::shared_ptr<vantorel::PhonebookQuery> query(const std::string& searchText) {
    auto made = std::make_shared<vantorel::PhonebookQuery>();
    made->searchText = searchText;
    return made;
}

// Pages of the process that are in memory, and bytes the heap hands out (large blocks, which
// it maps on their own, included), after the heap has given back what it holds free.
struct MemoryUse {
    double residentBytes;
    double heapBytes;
};

MemoryUse memoryUse() {
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    const struct mallinfo2 heap = mallinfo2();
    return {static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)),
            static_cast<double>(heap.uordblks + heap.hblkhd)};
}

// Runs first, before any other cache in the process has left freed memory behind.
void BM_FilledParticipantCache(benchmark::State& state) {
    quietLog();
    const auto& database = phonebookDatabase().shared();
    const double kPer100k = 100000.0 / kUsers / (1024.0 * 1024.0);
    MemoryUse grown{0, 0};
    for (auto _ : state) {
        const MemoryUse before = memoryUse();
        auto handler = std::make_shared<vantorel::PhonebookHandler>();
        handler->setDatabase(database);
        handler->fillParticipantCache(std::nullopt);
        const MemoryUse after = memoryUse();
        grown = {after.residentBytes - before.residentBytes, after.heapBytes - before.heapBytes};
        state.PauseTiming();
        handler.reset();
        state.ResumeTiming();
    }
    state.counters["resident_MiB_per_100k"] = grown.residentBytes * kPer100k;
    state.counters["heap_MiB_per_100k"] = grown.heapBytes * kPer100k;
    state.counters["heap_MB_per_100k"] = grown.heapBytes * 100000.0 / kUsers / 1e6;
    state.SetLabel("target: heap <= 30 MB per 100,000 users");
}
BENCHMARK(BM_FilledParticipantCache)->Iterations(1)->Unit(benchmark::kMillisecond);

// The handler as the engine has it once the main database has opened.
vantorel::PhonebookHandler& filledHandler() {
    static const std::shared_ptr<vantorel::PhonebookHandler> handler = [] {
        auto made = std::make_shared<vantorel::PhonebookHandler>();
        made->setDatabase(phonebookDatabase().shared());
        made->fillParticipantCache(std::nullopt);
        return made;
    }();
    return *handler;
}

// The processor time of the calling thread, so that a keystroke's own work shows apart from
// the time that other processes of a loaded machine take.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times keystroke `keystroke` of kKeystrokes, each after the ones before it.
void typeKeystroke(benchmark::State& state, vantorel::PhonebookHandler& handler, std::size_t keystroke,
                   const std::string& label) {
    quietLog();
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    std::vector<double> releaseMilliseconds;
    std::size_t found = 0;
    for (auto _ : state) {
        // A query with other filters, so that "j" is a first query again.
        auto other = query("");
        other->department = "no such department";
        handler.getUsersInPhonebook(other);
        for (std::size_t before = 0; before < keystroke; ++before) {
            handler.getUsersInPhonebook(query(kKeystrokes[before]));
        }
        const double cpuStart = threadCpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        auto answer = handler.getUsersInPhonebook(query(kKeystrokes[keystroke]));
        const auto answered = std::chrono::steady_clock::now();
        cpuMilliseconds.push_back(threadCpuMilliseconds() - cpuStart);
        found = answer.size();
        // The answer is in hand; letting go of its participants is timed on its own.
        answer = {};
        const std::chrono::duration<double> took = answered - start;
        state.SetIterationTime(took.count());
        milliseconds.push_back(took.count() * 1e3);
        releaseMilliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - answered).count());
    }
    state.SetLabel(std::string(keystroke == 0 ? "first query '" : "narrowing '") + kKeystrokes[keystroke] +
                   "', " + label);
    state.counters["median_ms"] = median(milliseconds);
    state.counters["median_cpu_ms"] = median(cpuMilliseconds);
    state.counters["max_ms"] = *std::max_element(milliseconds.begin(), milliseconds.end());
    state.counters["release_median_ms"] = median(releaseMilliseconds);
    state.counters["found"] = static_cast<double>(found);
}

void BM_PhonebookKeystroke(benchmark::State& state) {
    typeKeystroke(state, filledHandler(), static_cast<std::size_t>(state.range(0)),
                  "target: median <= 10 ms");
}
BENCHMARK(BM_PhonebookKeystroke)
    ->DenseRange(0, std::size(kKeystrokes) - 1)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(10))
    ->Unit(benchmark::kMillisecond);

// The same filled cache, but the update of one user (not in the phone book) has dropped the
// users' filter attributes: a first query runs the SELECT and looks its rows up in the cache.
void BM_ReferenceFirstKeystrokeBySelect(benchmark::State& state) {
    static const std::shared_ptr<vantorel::PhonebookHandler> handler = [] {
        auto made = std::make_shared<vantorel::PhonebookHandler>();
        made->setDatabase(phonebookDatabase().shared());
        made->fillParticipantCache(std::nullopt);
        made->invalidateParticipantCache("nobody@example.org");
        return made;
    }();
    typeKeystroke(state, *handler, 0, "reference: the SELECT");
}
BENCHMARK(BM_ReferenceFirstKeystrokeBySelect)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(5))
    ->Unit(benchmark::kMillisecond);

// A fresh handler, as at start: the whole phone book filled in the background, and a first
// keystroke made at once, which the SELECT answers meanwhile.
void BM_KeystrokeDuringFill(benchmark::State& state) {
    quietLog();
    std::vector<double> searchMilliseconds;
    std::vector<double> fillMilliseconds;
    std::size_t found = 0;
    for (auto _ : state) {
        auto handler = std::make_shared<vantorel::PhonebookHandler>();
        handler->setDatabase(phonebookDatabase().shared());
        const auto start = std::chrono::steady_clock::now();
        handler->fillParticipantCacheInBackground();
        found = handler->getUsersInPhonebook(query("j")).size();
        const std::chrono::duration<double> searched = std::chrono::steady_clock::now() - start;
        handler->waitForBackgroundFill();
        const std::chrono::duration<double> filled = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(searched.count());
        searchMilliseconds.push_back(searched.count() * 1e3);
        fillMilliseconds.push_back(filled.count() * 1e3);
        state.PauseTiming();
        handler.reset();
        state.ResumeTiming();
    }
    state.SetLabel("first query 'j' during the fill; target: fill <= 1 s at 100,000 users");
    state.counters["search_median_ms"] = median(searchMilliseconds);
    state.counters["fill_median_ms"] = median(fillMilliseconds);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_KeystrokeDuringFill)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(3))
    ->Unit(benchmark::kMillisecond);

} // namespace
