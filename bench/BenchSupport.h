#pragma once

// What every benchmark program needs besides the code it measures.

#include "communication-sdk/SecureString.h"
#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"
#include "misc/LogBackend.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vantorel::bench {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavimo-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A keyed main database at the current version in a fresh folder, filled by the script and
// with its indexes maintained; removed again with the object.
class BenchMainDatabase {
public:
    explicit BenchMainDatabase(const std::string& content) {
        const std::string passphrase = "benchmark passphrase of the account";
        const SecureBytes key(passphrase.begin(), passphrase.end());
        db =
            std::make_shared<Database>(folder.file("vantorel_main.sqlite"), schemaCreationScript, key, false);
        db->upgradeMainDatabase();
        db->executeScript(content, true);
        db->ensureIndexes();
    }
    Database& get() { return *db; }
    const std::shared_ptr<Database>& shared() const { return db; }

private:
    // Declared first, so that the database closes before its folder goes.
    TempFolder folder;
    std::shared_ptr<Database> db;
};

// The brief run of scripts/test (ctest label "bench") sets TAVIMO_BENCH_BRIEF: it shows that
// each benchmark still works, not how fast it is, so a case's fixed repetitions and minimum
// times shrink to a single pass there, and its large data sets to a tenth.
inline bool briefRun() {
    static const bool brief = std::getenv("TAVIMO_BENCH_BRIEF") != nullptr;
    return brief;
}
inline benchmark::IterationCount iterationsOrOne(benchmark::IterationCount full) {
    return briefRun() ? 1 : full;
}
inline double minTimeOrBrief(double fullSeconds) {
    return briefRun() ? 0.01 : fullSeconds;
}
inline int countOrTenth(int full) {
    return briefRun() ? full / 10 : full;
}

// The count that the environment variable gives, else the default.
inline int countFrom(const char* variable, int fallback) {
    const char* given = std::getenv(variable);
    return given != nullptr && *given != '\0' ? std::stoi(given) : fallback;
}

// The sizes that a benchmark measures at: the environment variable's comma-separated counts
// (e.g. TAVIMO_BENCH_USERS=10000,100000,1000000), else the defaults; each a tenth in the
// brief run.
inline std::vector<int> sizesFrom(const char* variable, std::vector<int> defaults) {
    if (const char* listed = std::getenv(variable); listed != nullptr && *listed != '\0') {
        defaults.clear();
        std::istringstream counts(listed);
        for (std::string count; std::getline(counts, count, ',');) {
            defaults.push_back(std::stoi(count));
        }
    }
    for (int& size : defaults) {
        size = countOrTenth(size);
    }
    return defaults;
}

// 1,000 rooms ("room-0" …) of two members each, drawn from 2,000 phone book users
// ("user-0@example.org" …); the subject is an SQL expression of the room's number i.
inline std::string thousandRoomsOfTwo(const std::string& subject) {
    return "INSERT INTO rooms (domain, id, server_roomid, password, cleared, subject, created) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
           "SELECT 'example.org', 'room-' || i, 'server-room-' || i, '', 0, " +
           subject +
           ", 1 FROM n;"
           "INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, sipid, server_userid) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
           "SELECT 'user-' || i || '@example.org', 'example.org', 1, 'First', 'Last', 'sip:user-' || i, "
           "'user-' || i FROM n;"
           "INSERT INTO users_rooms (userid, roomid, admin) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
           "SELECT 'user-' || i || '@example.org', 'room-' || (i % 1000), 1 FROM n;";
}

// The CPU seconds (user and system) that the threads of this process have used so far, summed
// by thread name; a thread that has ended no longer counts.
inline std::map<std::string, double> threadCpuSeconds() {
    std::map<std::string, double> seconds;
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(task.path() / "stat");
        std::string line;
        std::getline(file, line);
        // "tid (name) state ..." where the name may hold blanks and brackets.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) {
            continue;
        }
        std::istringstream fields(line.substr(close + 2));
        std::string skipped;
        // From the state (field 3) to the user time (field 14) and the system time (15).
        for (int field = 3; field < 14; ++field) {
            fields >> skipped;
        }
        unsigned long long user = 0;
        unsigned long long system = 0;
        fields >> user >> system;
        seconds[line.substr(open + 1, close - open - 1)] += static_cast<double>(user + system) / ticksPerSecond;
    }
    return seconds;
}

// The seconds that a thread has spent so far runnable but waiting for a processor (in the
// scheduler's run queue), from its schedstat file ("<running ns> <waiting ns> <slices>").
inline double runQueueWaitSeconds(const std::filesystem::path& task) {
    std::ifstream schedstat(task / "schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    return schedstat >> running >> waiting ? static_cast<double>(waiting) / 1e9 : 0;
}

// The run-queue seconds of this process's threads so far, summed by thread name; the main
// thread as "main". Threads that have ended no longer count.
inline std::map<std::string, double> threadRunQueueWaitSeconds() {
    std::map<std::string, double> seconds;
    const std::string main = std::to_string(getpid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        seconds[task.path().filename() == main ? "main" : name] += runQueueWaitSeconds(task.path());
    }
    return seconds;
}

// The run-queue seconds so far of all threads of the process and of its descendants (a
// server that forks workers); those that have ended no longer count.
inline double processTreeRunQueueWaitSeconds(pid_t process) {
    double seconds = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        seconds += runQueueWaitSeconds(task.path());
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            seconds += processTreeRunQueueWaitSeconds(child);
        }
    }
    return seconds;
}

// Counters "cpu_s_per_100MB:<thread>" for the threads that took at least 2 % of the CPU used
// since the earlier reading, and "cpu_s_per_100MB:all", for the megabytes moved meanwhile.
inline void countThreadCpu(benchmark::State& state, const std::map<std::string, double>& before, double megabytes) {
    std::map<std::string, double> used = threadCpuSeconds();
    double total = 0;
    for (auto& [name, seconds] : used) {
        const auto earlier = before.find(name);
        seconds -= earlier == before.end() ? 0 : earlier->second;
        total += seconds;
    }
    if (megabytes <= 0) {
        return;
    }
    for (const auto& [name, seconds] : used) {
        if (seconds >= total * 0.02) {
            state.counters["cpu_s_per_100MB:" + name] = seconds * 100 / megabytes;
        }
    }
    state.counters["cpu_s_per_100MB:all"] = total * 100 / megabytes;
}

// The process's resident memory now ("VmRSS") or at its peak ("VmHWM"), in megabytes, as
// /proc/self/status gives it; 0 where it cannot be read.
inline double residentMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            double kilobytes = 0;
            value >> kilobytes;
            return kilobytes / 1024;
        }
    }
    return 0;
}

// Lets the peak ("VmHWM") start again from the memory resident now; false where the kernel
// does not allow it.
inline bool resetResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Log lines would cost more than what is measured.
inline void quietLog() {
    LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
}

} // namespace vantorel::bench
