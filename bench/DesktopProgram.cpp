// The desktop program as a person meets it, each figure beside the same figure of a bare QML
// window with one Text (tavimo-bare-window) measured in the same run, both shown on an X
// server of their own (Xvfb, software rendering) with a new data folder:
// - BM_FirstPaintedWindow: from starting the program to its first painted frame (target: at
//   most 600 ms), as Qt Quick's render loop reports it (qt.scenegraph.time.renderloop), at the
//   first start with a new data folder and at a later one;
// - BM_IdleProgram: once the window is painted and settled, the processor time over a span as
//   a percentage of one core (target: below 0.5 %), the wake-ups per second (the context
//   switches of all its threads, and in the label those of each thread name) and the resident
//   memory at the span's end;
// - BM_IdleEnrolledProgram: the same figures of the program of a user enrolled at the demo
//   organisation (tools/demo-org, as scripts/run starts it), on its main page and with the
//   room the organisation's colleague opened with the user shown. Its reference is the bare
//   window of BM_IdleProgram in the same run.
// The span is TAVIMO_BENCH_IDLE_SECONDS (300 unless set; a second in the brief run).
//
// And over a seeded account (SeededAccount: enrolled, its key on the device), of
// TAVIMO_BENCH_ROOMS rooms and each size of TAVIMO_BENCH_SIZES in messages and in people of the
// phone book, so that the growth with the size can be read, each figure beside the same figure
// of the SDK engine alone over the same data folder (tavimo-engine-alone, built as the program
// builds its engine) in the same run:
// - BM_RoomListTaken: from starting the program to its first painted window and to the first
//   frame painted once its room service holds the rooms (target for the painted room list: at
//   most 400 ms after the window), beside the engine's start to its room list;
// - BM_ProgramMemory: the program's resident memory once its room service holds the room list
//   and it has settled (targets: at most 150 MB with an empty account, at most 300 MB with
//   1,000 rooms, 100,000 messages and 100,000 people), split into anonymous memory and that of
//   files, beside the engine's once it holds the room list.
// The stand-ins offer no SIP server: the program does not register, so its window keeps the
// loading page, and its main page (the room list's rows, the rooms) is not measured over them
// (BM_IdleEnrolledProgram shows it, idle, at the demo organisation).

#include "BenchSupport.h"
#include "SeededAccount.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vantorel::bench::SeededAccount;
using vantorel::bench::TempFolder;

const char* const kPrograms[] = {TAVIMO_PROGRAM, TAVIMO_BARE_WINDOW};
const char* const kLabels[] = {"Tavimo", "reference: bare QML window"};
constexpr auto kFrameTimeout = std::chrono::seconds(60);

// A started child process, ended (and reaped) with the object.
class Child {
public:
    // The program with its arguments and these variables ("NAME=value") in the environment,
    // in place of any of the same name; its standard output and error go to the end of the file.
    Child(const std::vector<std::string>& command, const std::vector<std::string>& variables,
          const std::string& output) {
        std::vector<std::string> environment = variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view inherited(*entry);
            const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
            if (std::none_of(variables.begin(), variables.end(),
                             [name](const std::string& given) { return given.starts_with(name); })) {
                environment.emplace_back(inherited);
            }
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int failed = posix_spawn(&pid_, command.front().c_str(), &actions, nullptr,
                                       pointers(command).data(), pointers(environment).data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(failed));
        }
    }
    ~Child() {
        if (exited_) {
            return;
        }
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running() {
        exited_ = exited_ || waitpid(pid_, &status_, WNOHANG) != 0;
        return !exited_;
    }
    // Whether the process ended by itself with status 0 within the time.
    bool succeedsWithin(std::chrono::seconds time) {
        const auto deadline = Clock::now() + time;
        while (running()) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    // The texts as the null-terminated array exec takes; valid while the texts are.
    static std::vector<char*> pointers(const std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (const std::string& text : texts) {
            result.push_back(const_cast<char*>(text.c_str()));
        }
        result.push_back(nullptr);
        return result;
    }

    pid_t pid_ = 0;
    bool exited_ = false;
    int status_ = 0;
};

// The text of a file, empty when it cannot be read.
std::string contents(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// An X server of its own for the run: Xvfb picks a free display and names it in a file.
class Display {
public:
    Display()
        : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  {}, folder_.file("display")) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        std::string number;
        while ((number = displayNumber(contents(folder_.file("display")))).empty()) {
            if (Clock::now() > deadline || !server_.running()) {
                throw std::runtime_error("Xvfb named no display");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        name_ = std::string(1, ':').append(number);
    }
    const std::string& name() const { return name_; }

private:
    // The number among the server's output lines (its warnings share the file), else empty.
    static std::string displayNumber(const std::string& output) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (!lines.eof() && !line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                return line;
            }
        }
        return {};
    }

    TempFolder folder_;
    Child server_;
    std::string name_;
};

Display& display() {
    static Display shared;
    return shared;
}

// The text a program has logged since the object was made, lowercased: the log is a folder of
// daily files or one file, read on from where the last look ended.
class LogSince {
public:
    explicit LogSince(std::string log) : log_(std::move(log)) {
        for (const std::string& file : files()) {
            read_[file] = static_cast<std::size_t>(std::filesystem::file_size(file));
        }
    }
    const std::string& text() {
        for (const std::string& file : files()) {
            std::ifstream stream(file, std::ios::binary);
            stream.seekg(static_cast<std::streamoff>(read_[file]));
            std::string added{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
            read_[file] += added.size();
            for (char& character : added) {
                character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
            }
            text_ += added;
        }
        return text_;
    }

private:
    std::vector<std::string> files() const {
        std::vector<std::string> found;
        if (std::filesystem::is_directory(log_)) {
            for (const auto& entry : std::filesystem::directory_iterator(log_)) {
                if (entry.is_regular_file()) {
                    found.push_back(entry.path().string());
                }
            }
            std::sort(found.begin(), found.end());
        } else if (std::filesystem::exists(log_)) {
            found.push_back(log_);
        }
        return found;
    }

    std::string log_;
    std::map<std::string, std::size_t> read_;
    std::string text_;
};

// What a shown program is started with: its command, its log, the file of its standard output
// and error, and the variables it has beside those of every shown program.
struct ShownStart {
    std::vector<std::string> command;
    std::string log;
    std::string output;
    std::vector<std::string> variables;
};

// One of the two programs started with a new data folder (which an earlier start of the program
// may have filled) in the folder.
ShownStart newFolderStart(int program, const TempFolder& folder) {
    if (program == 0) {
        return {{kPrograms[0], "--appdata", folder.file("data")},
                folder.file("data/logs"),
                folder.file("output"),
                {}};
    }
    return {{kPrograms[1]}, folder.file("output"), folder.file("output"), {}};
}

// A program started on the run's display, followed through what it logs; the shown ones write
// a line for each frame they render (the desktop program into its log, the bare window to its
// output).
class ShownProgram {
public:
    explicit ShownProgram(const ShownStart& start)
        : log_(start.log), child_(start.command, variables(start), start.output), started_(Clock::now()) {}

    // Milliseconds from the start to the first rendered frame; nothing when none came.
    std::optional<double> firstFrameMilliseconds() { return loggedMilliseconds({"frame rendered"}); }
    // Milliseconds from the start until the program has logged each of the texts and after
    // them the last one (all lowercase); nothing when it did not within a minute.
    std::optional<double> loggedMilliseconds(const std::vector<std::string>& each, const std::string& then = "") {
        while (Clock::now() - started_ < kFrameTimeout && child_.running()) {
            if (loggedAll(log_.text(), each, then)) {
                return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    pid_t pid() const { return child_.pid(); }
    // What it has logged so far, lowercase.
    const std::string& loggedText() { return log_.text(); }

private:
    static bool loggedAll(const std::string& text, const std::vector<std::string>& each, const std::string& then) {
        std::size_t last = 0;
        for (const std::string& logged : each) {
            const std::size_t at = text.find(logged);
            if (at == std::string::npos) {
                return false;
            }
            last = std::max(last, at + logged.size());
        }
        return text.find(then, last) != std::string::npos;
    }
    static std::vector<std::string> variables(const ShownStart& start) {
        std::vector<std::string> all{"DISPLAY=" + display().name(), "QT_QPA_PLATFORM=xcb",
                                     "LIBGL_ALWAYS_SOFTWARE=1",
                                     "QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true;"
                                     "kx.roomservice.debug=true",
                                     // In a sanitized tree: the X keyboard library fails the strict
                                     // string checks, and a program that is stopped is no leak check.
                                     "ASAN_OPTIONS=detect_leaks=0"};
        all.insert(all.end(), start.variables.begin(), start.variables.end());
        return all;
    }

    LogSince log_;
    Child child_;
    Clock::time_point started_;
};

// A process's figures from /proc: user and system clock ticks, context switches of each of
// its threads (by thread id, with the thread's name, "(main)" added for the process's first
// thread), resident kilobytes.
struct ProcessFigures {
    long long ticks = 0;
    std::map<std::string, std::pair<std::string, long long>> threadSwitches;
    long long residentKilobytes = 0;
    // Of the resident kilobytes: the anonymous ones (heaps, the renderer's buffers) and those
    // of files (the libraries' code and data, fonts) and of shared memory.
    long long anonymousKilobytes = 0;
    long long fileKilobytes = 0;
};

long long statusValue(const std::string& status, const std::string& key) {
    const std::size_t at = status.find(key + ":");
    return at == std::string::npos ? 0 : std::stoll(status.substr(at + key.size() + 1));
}

ProcessFigures figuresOf(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    ProcessFigures figures;
    const std::string stat = contents(folder + "/stat");
    if (stat.empty()) {
        return figures;
    }
    // The fields after the program's name, which may hold blanks and brackets; the state
    // (field 3) first, then the user (14) and system (15) times.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            figures.ticks += std::stoll(field);
        }
    }
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task")) {
        const std::string status = contents((task.path() / "status").string());
        std::string name = contents((task.path() / "comm").string());
        while (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        // Threads may rename themselves: the one that started the program is told apart.
        if (task.path().filename() == std::to_string(pid)) {
            name += "(main)";
        }
        figures.threadSwitches[task.path().filename().string()] = {
            name, statusValue(status, "voluntary_ctxt_switches") +
                      statusValue(status, "nonvoluntary_ctxt_switches")};
    }
    const std::string status = contents(folder + "/status");
    figures.residentKilobytes = statusValue(status, "VmRSS");
    figures.anonymousKilobytes = statusValue(status, "RssAnon");
    figures.fileKilobytes = statusValue(status, "RssFile") + statusValue(status, "RssShmem");
    return figures;
}

// The wake-ups of each thread name between the two readings (threads that started between
// them count from zero); the total under the empty name.
std::map<std::string, long long> wakeupsBetween(const ProcessFigures& before, const ProcessFigures& after) {
    std::map<std::string, long long> wakeups{{"", 0}};
    for (const auto& [thread, named] : after.threadSwitches) {
        const auto earlier = before.threadSwitches.find(thread);
        const long long switches =
            named.second - (earlier == before.threadSwitches.end() ? 0 : earlier->second.second);
        wakeups[named.first] += switches;
        wakeups[""] += switches;
    }
    return wakeups;
}

// The figures of the shown program left alone for a while once its start has settled, as
// counters; the label names the busiest threads' wake-ups per second.
void measureIdle(benchmark::State& state, ShownProgram& shown, const std::string& label) {
    const int span =
        vantorel::bench::briefRun() ? 1 : vantorel::bench::countFrom("TAVIMO_BENCH_IDLE_SECONDS", 300);
    // What the start set going (the SDK's start, the first pages' loaders) ends first.
    std::this_thread::sleep_for(std::chrono::seconds(vantorel::bench::briefRun() ? 1 : 10));
    const ProcessFigures before = figuresOf(shown.pid());
    std::this_thread::sleep_for(std::chrono::seconds(span));
    const ProcessFigures after = figuresOf(shown.pid());
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    state.counters["cpu_percent"] =
        100.0 * static_cast<double>(after.ticks - before.ticks) / ticksPerSecond / span;
    std::map<std::string, long long> wakeups = wakeupsBetween(before, after);
    state.counters["wakeups_per_s"] = static_cast<double>(wakeups[""]) / span;
    state.counters["resident_MB"] = static_cast<double>(after.residentKilobytes) / 1024;
    state.counters["span_s"] = span;
    // Busiest first; threads that woke less than once in ten seconds are left out.
    std::vector<std::pair<long long, std::string>> busiest;
    for (const auto& [name, count] : wakeups) {
        if (!name.empty() && static_cast<double>(count) / span >= 0.1) {
            busiest.emplace_back(count, name);
        }
    }
    std::sort(busiest.rbegin(), busiest.rend());
    std::ostringstream text;
    text << label << "; wake-ups/s by thread:";
    text.precision(2);
    for (const auto& [count, name] : busiest) {
        text << ' ' << name << ' ' << std::fixed << static_cast<double>(count) / span;
    }
    state.SetLabel(text.str());
}

// The demo organisation as scripts/run starts it, with one user, and that user's device
// enrolled by the program's own window (tavimo-bench-enrolled-device, which enrols as a click
// on "Start" does and stays until the colleague's room has come) in a data folder kept for
// the run. The programs reach the
// organisation's domain through its own name server (with-demo-resolver).
class DemoOrganisation {
public:
    static constexpr const char* kUser = "alice";

    DemoOrganisation()
        : services_({TAVIMO_DEMO_ORG, madeFolder(folder_.file("services")), kUser}, {},
                    folder_.file("services.out")) {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (contents(folder_.file("services.out")).find("\nready\n") == std::string::npos) {
            if (Clock::now() > deadline || !services_.running()) {
                throw std::runtime_error("the demo organisation did not start: " +
                                         contents(folder_.file("services.out")));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::istringstream lines(contents(folder_.file("services.out")));
        std::string invitation;
        for (std::string kind; lines >> kind;) {
            std::string rest;
            std::getline(lines, rest);
            std::istringstream values(rest);
            if (kind == "ca") {
                values >> ca_;
            } else if (kind == "nameserver") {
                std::ofstream(folder_.file("resolv.conf")) << "nameserver" << rest << '\n';
            } else if (kind == "invitation") {
                std::string user;
                values >> user >> invitation;
            }
        }
        enrol(invitation);
    }

    // The enrolled program over the user's data folder, showing the room when one is named; its
    // output goes to the session's folder.
    ShownStart program(const std::optional<std::string>& room, const TempFolder& session) const {
        ShownStart start{{TAVIMO_DEMO_RESOLVER, folder_.file("resolv.conf"), kPrograms[0], "--appdata",
                          folder_.file("device"), "--ca", ca_},
                         folder_.file("device/logs"),
                         session.file("output"),
                         // No keyring answers under Xvfb: the device's key stays in its data folder.
                         {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"}};
        if (room) {
            start.command.insert(start.command.end(), {"--room", *room});
        }
        return start;
    }
    // The room that the organisation's colleague opened with the user and greeted them in.
    const std::string& welcomeRoom() const { return room_; }

private:
    static std::string madeFolder(const std::string& path) {
        std::filesystem::create_directories(path);
        return path;
    }
    void enrol(const std::string& invitation) {
        Child enrolment({TAVIMO_DEMO_RESOLVER, folder_.file("resolv.conf"), TAVIMO_ENROLMENT,
                         folder_.file("device"), ca_, invitation},
                        {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "DISPLAY=" + display().name(),
                         "QT_QPA_PLATFORM=xcb", "LIBGL_ALWAYS_SOFTWARE=1", "ASAN_OPTIONS=detect_leaks=0"},
                        folder_.file("enrolment.out"));
        const bool enrolled = enrolment.succeedsWithin(std::chrono::seconds(300));
        std::istringstream lines(contents(folder_.file("enrolment.out")));
        for (std::string line; std::getline(lines, line);) {
            room_ = line.starts_with("room ") ? line.substr(5) : room_;
        }
        if (!enrolled || room_.empty()) {
            throw std::runtime_error("the enrolled device got no room: " +
                                     contents(folder_.file("enrolment.out")));
        }
    }

    // Declared first: the services end before their folder goes.
    TempFolder folder_;
    Child services_;
    std::string ca_;
    std::string room_;
};

DemoOrganisation& demoOrganisation() {
    static DemoOrganisation shared;
    return shared;
}

// Argument "again": 0 times the first start with a new data folder (the program makes the
// device's keys then), 1 a later start with the folder the first one left.
void BM_FirstPaintedWindow(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    const bool again = state.range(1) != 0;
    for (auto _ : state) {
        const TempFolder folder;
        if (again && !ShownProgram(newFolderStart(program, folder)).firstFrameMilliseconds()) {
            state.SkipWithError("the first start rendered no frame within a minute");
            break;
        }
        ShownProgram shown(newFolderStart(program, folder));
        const std::optional<double> milliseconds = shown.firstFrameMilliseconds();
        if (!milliseconds) {
            state.SkipWithError("no frame was rendered within a minute");
            break;
        }
        state.SetIterationTime(*milliseconds / 1000);
    }
    state.SetLabel(std::string(kLabels[program]).append(again ? ", a later start" : ", the first start"));
}
BENCHMARK(BM_FirstPaintedWindow)
    ->ArgNames({"program", "again"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(10));

void BM_IdleProgram(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const TempFolder folder;
        ShownProgram shown(newFolderStart(program, folder));
        if (!shown.firstFrameMilliseconds()) {
            state.SkipWithError("no frame was rendered within a minute");
            break;
        }
        measureIdle(state, shown, kLabels[program]);
    }
}
BENCHMARK(BM_IdleProgram)->ArgName("program")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// ---- The program over an enrolled account with rooms, messages and a phone book ----

// The rooms of the seeded accounts: TAVIMO_BENCH_ROOMS (1,000 unless set), ten in the brief run.
int seededRooms() {
    return vantorel::bench::briefRun() ? 10 : vantorel::bench::countFrom("TAVIMO_BENCH_ROOMS", 1000);
}

// The messages, and as many people in the phone book, of the seeded accounts measured:
// TAVIMO_BENCH_SIZES (1,000, 10,000 and 100,000 unless set), a hundred in the brief run.
std::vector<int> accountSizes() {
    return vantorel::bench::briefRun()
               ? std::vector<int>{100}
               : vantorel::bench::sizesFrom("TAVIMO_BENCH_SIZES", {1000, 10000, 100000});
}

// The seeded account of the size, 0 for an empty one, made once for the run.
SeededAccount& seededAccount(int size) {
    static std::map<int, std::unique_ptr<SeededAccount>> accounts;
    std::unique_ptr<SeededAccount>& account = accounts[size];
    if (!account) {
        vantorel::bench::quietLog();
        account = std::make_unique<SeededAccount>(size == 0 ? SeededAccount::Size{}
                                                            : SeededAccount::Size{seededRooms(), size, size});
    }
    return *account;
}

void setAccountCounters(benchmark::State& state, const SeededAccount& account, int size) {
    state.counters["rooms"] = size == 0 ? 0 : seededRooms();
    state.counters["messages"] = size;
    state.counters["people"] = account.people();
}

// A session of its own in the folder: home, settings, caches and runtime folder, and no keyring
// on a bus, so that the device's key stays in its file in the data folder.
std::vector<std::string> privateSession(const TempFolder& folder) {
    std::vector<std::string> variables{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    for (const std::string name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
        std::filesystem::create_directories(folder.file(lower));
        std::filesystem::permissions(folder.file(lower), std::filesystem::perms::owner_all);
        variables.push_back(name + "=" + folder.file(lower));
    }
    return variables;
}

// The desktop program over the account, in the session of the folder.
ShownStart programOver(const SeededAccount& account, const TempFolder& session) {
    return {{kPrograms[0], "--appdata", account.dataFolder(), "--ca", SeededAccount::caFile()},
            account.dataFolder() + "/logs",
            session.file("output"),
            privateSession(session)};
}

// The SDK engine alone over the account, as the program builds it; it prints "rooms <count>"
// once it holds the room list.
ShownStart engineOver(const SeededAccount& account, const TempFolder& session) {
    return {{TAVIMO_ENGINE_ALONE, account.storageFolder(), account.tempFolder(), SeededAccount::caFile()},
            session.file("engine-output"),
            session.file("engine-output"),
            privateSession(session)};
}

// What the program logs once its room service holds the first room list. (Its main page, the
// room list's, comes only once the device has registered at the organisation's SIP server,
// which the stand-ins do not offer: the window shows the loading page until then.)
std::vector<std::string> roomListTaken(int rooms) {
    return {"handlereceivedrooms " + std::to_string(rooms) + "\n"};
}
// What the engine alone prints once it holds the room list.
std::string roomListHeld(int rooms) {
    return "rooms " + std::to_string(rooms) + "\n";
}

double ratio(double figure, double reference) {
    return reference > 0 ? figure / reference : 0;
}

// Argument: the account's messages and people. From the program's start over the account to
// its first painted window, and to the first frame painted once its room service holds the
// rooms; beside it the engine alone from its start until it holds the room list, in the same
// run. The iteration's time is the program's to its room list.
void BM_RoomListTaken(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const SeededAccount& account = seededAccount(size);
    const int rooms = seededRooms();
    const TempFolder session;
    double window = 0;
    double list = 0;
    double engine = 0;
    for (auto _ : state) {
        std::optional<double> windowShown;
        std::optional<double> listShown;
        {
            ShownProgram program(programOver(account, session));
            windowShown = program.firstFrameMilliseconds();
            listShown = program.loggedMilliseconds(roomListTaken(rooms), "frame rendered");
        }
        std::optional<double> listHeld;
        {
            ShownProgram alone(engineOver(account, session));
            listHeld = alone.loggedMilliseconds({roomListHeld(rooms)});
        }
        if (!windowShown || !listShown || !listHeld) {
            state.SkipWithError(
                "the program did not take the room list, or the engine alone did not list the "
                "rooms, within a minute");
            break;
        }
        state.SetIterationTime(*listShown / 1000);
        window += *windowShown;
        list += *listShown;
        engine += *listHeld;
    }
    const auto average = [](double sum) {
        return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    };
    state.counters["window_ms"] = average(window);
    state.counters["room_list_ms"] = average(list);
    state.counters["room_list_after_window_ms"] = average(list - window);
    state.counters["reference_engine_room_list_ms"] = average(engine);
    state.counters["ratio_to_reference"] = ratio(list, engine);
    setAccountCounters(state, account, size);
    state.SetLabel("Tavimo, reference: the SDK engine alone");
}
BENCHMARK(BM_RoomListTaken)
    ->ArgName("messages_and_people")
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        for (const int size : accountSizes()) {
            benchmark->Arg(size);
        }
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vantorel::bench::iterationsOrOne(5));

// How long a program is left before its memory is read: what the start set going ends first.
std::chrono::seconds settling() {
    return std::chrono::seconds(vantorel::bench::briefRun() ? 1 : 10);
}

// Argument: the account's messages and people, 0 an empty account. The program's resident
// memory once its room service holds the room list and it has settled; beside it the engine alone over the
// same account once it holds the room list and has settled, in the same run.
void BM_ProgramMemory(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const SeededAccount& account = seededAccount(size);
    const int rooms = size == 0 ? 0 : seededRooms();
    const TempFolder session;
    for (auto _ : state) {
        ProcessFigures program;
        {
            ShownProgram shown(programOver(account, session));
            if (!shown.loggedMilliseconds(roomListTaken(rooms), "frame rendered")) {
                state.SkipWithError("the program took no room list within a minute");
                break;
            }
            std::this_thread::sleep_for(settling());
            program = figuresOf(shown.pid());
        }
        ProcessFigures engine;
        {
            ShownProgram alone(engineOver(account, session));
            if (!alone.loggedMilliseconds({roomListHeld(rooms)})) {
                state.SkipWithError("the engine alone did not list the rooms within a minute");
                break;
            }
            std::this_thread::sleep_for(settling());
            engine = figuresOf(alone.pid());
        }
        const auto megabytes = [](long long kilobytes) { return static_cast<double>(kilobytes) / 1024; };
        state.counters["resident_MB"] = megabytes(program.residentKilobytes);
        state.counters["anonymous_MB"] = megabytes(program.anonymousKilobytes);
        state.counters["file_MB"] = megabytes(program.fileKilobytes);
        state.counters["reference_engine_MB"] = megabytes(engine.residentKilobytes);
        state.counters["reference_engine_anonymous_MB"] = megabytes(engine.anonymousKilobytes);
        state.counters["ratio_to_reference"] = ratio(static_cast<double>(program.residentKilobytes),
                                                     static_cast<double>(engine.residentKilobytes));
    }
    setAccountCounters(state, account, size);
    state.SetLabel("Tavimo, reference: the SDK engine alone");
}
BENCHMARK(BM_ProgramMemory)
    ->ArgName("messages_and_people")
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        benchmark->Arg(0);
        for (const int size : accountSizes()) {
            benchmark->Arg(size);
        }
    })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Argument "room": 0 the main page the program starts on, 1 the room that the organisation's
// colleague greeted the user in, opened at the start.
void BM_IdleEnrolledProgram(benchmark::State& state) {
    const bool room = state.range(0) != 0;
    for (auto _ : state) {
        try {
            DemoOrganisation& organisation = demoOrganisation();
            const TempFolder folder;
            const std::optional<std::string> shownRoom =
                room ? std::optional<std::string>(organisation.welcomeRoom()) : std::nullopt;
            ShownProgram shown(organisation.program(shownRoom, folder));
            if (!shown.firstFrameMilliseconds()) {
                state.SkipWithError("no frame was rendered within a minute");
                break;
            }
            measureIdle(state, shown,
                        room ? "Tavimo enrolled, a room shown" : "Tavimo enrolled, the main page");
            if (room &&
                shown.loggedText().find('"' + *shownRoom + "\" does not exist") != std::string::npos) {
                state.SkipWithError("the program did not find the room to show");
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}
BENCHMARK(BM_IdleEnrolledProgram)->ArgName("room")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
