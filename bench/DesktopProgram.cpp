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

#include "BenchSupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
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
using vantorel::bench::TempFolder;

const char* const kPrograms[] = {TAVIMO_PROGRAM, TAVIMO_BARE_WINDOW};
const char* const kLabels[] = {"Tavimo", "reference: bare QML window"};
constexpr auto kFrameTimeout = std::chrono::seconds(60);

// A started child process, ended (and reaped) with the object.
class Child {
public:
    // The program with its arguments and these variables ("NAME=value") in the environment,
    // in place of any of the same name; its standard output and error go to the file.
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
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

// How a program is started: its command, the variables it gets besides the run's display
// settings, and the log that reports its rendered frames (a folder of daily files or a file).
struct Launch {
    std::vector<std::string> command;
    std::vector<std::string> variables;
    std::string log;
};

// One of the two programs started with a new data folder in the folder (which an earlier
// start of the program may have filled); the program writes its log into the data folder,
// the reference to its output.
Launch launchOf(int program, const TempFolder& folder) {
    if (program == 0) {
        return {{kPrograms[0], "--appdata", folder.file("data")}, {}, folder.file("data/logs")};
    }
    return {{kPrograms[1]}, {}, folder.file("output")};
}

// A program started on the run's display, writing a line for each frame it renders; its
// standard output and error go to the folder's file "output".
class ShownProgram {
public:
    ShownProgram(const Launch& launch, const TempFolder& folder)
        : log_(launch.log), framesBefore_(framesLogged()),
          child_(launch.command, withDisplay(launch.variables), folder.file("output")),
          started_(Clock::now()) {}

    // Milliseconds from the start to the first rendered frame; nothing when none came.
    std::optional<double> firstFrameMilliseconds() {
        while (Clock::now() - started_ < kFrameTimeout && child_.running()) {
            if (framesLogged() > framesBefore_) {
                return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    pid_t pid() const { return child_.pid(); }
    // The log's text, lowered, its files one after the other.
    std::string logText() const {
        std::string text;
        for (const std::string& file : logFiles()) {
            text += contents(file);
        }
        for (char& character : text) {
            character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        }
        return text;
    }

private:
    static std::vector<std::string> withDisplay(std::vector<std::string> variables) {
        variables.insert(variables.end(),
                         {"DISPLAY=" + display().name(), "QT_QPA_PLATFORM=xcb", "LIBGL_ALWAYS_SOFTWARE=1",
                          "QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true",
                          // In a sanitized tree: the X keyboard library fails the strict string
                          // checks, and a program that is stopped is no leak check.
                          "ASAN_OPTIONS=detect_leaks=0"});
        return variables;
    }
    std::vector<std::string> logFiles() const {
        std::vector<std::string> files;
        if (std::filesystem::is_directory(log_)) {
            for (const auto& entry : std::filesystem::directory_iterator(log_)) {
                files.push_back(entry.path().string());
            }
        } else {
            files.push_back(log_);
        }
        return files;
    }
    // The rendered frames that the log reports.
    int framesLogged() const {
        const std::string text = logText();
        int frames = 0;
        for (std::size_t at = text.find("frame rendered"); at != std::string::npos;
             at = text.find("frame rendered", at + 1)) {
            ++frames;
        }
        return frames;
    }

    std::string log_;
    int framesBefore_;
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
    figures.residentKilobytes = statusValue(contents(folder + "/status"), "VmRSS");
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

    // The enrolled program over the user's data folder, showing the room when one is named.
    Launch program(const std::optional<std::string>& room) const {
        Launch launch{{TAVIMO_DEMO_RESOLVER, folder_.file("resolv.conf"), kPrograms[0], "--appdata",
                       folder_.file("device"), "--ca", ca_},
                      // No keyring answers under Xvfb: the device's key stays in its data folder.
                      {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
                      folder_.file("device/logs")};
        if (room) {
            launch.command.insert(launch.command.end(), {"--room", *room});
        }
        return launch;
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
        if (again && !ShownProgram(launchOf(program, folder), folder).firstFrameMilliseconds()) {
            state.SkipWithError("the first start rendered no frame within a minute");
            break;
        }
        ShownProgram shown(launchOf(program, folder), folder);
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
        ShownProgram shown(launchOf(program, folder), folder);
        if (!shown.firstFrameMilliseconds()) {
            state.SkipWithError("no frame was rendered within a minute");
            break;
        }
        measureIdle(state, shown, kLabels[program]);
    }
}
BENCHMARK(BM_IdleProgram)->ArgName("program")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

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
            ShownProgram shown(organisation.program(shownRoom), folder);
            if (!shown.firstFrameMilliseconds()) {
                state.SkipWithError("no frame was rendered within a minute");
                break;
            }
            measureIdle(state, shown,
                        room ? "Tavimo enrolled, a room shown" : "Tavimo enrolled, the main page");
            if (room && shown.logText().find('"' + *shownRoom + "\" does not exist") != std::string::npos) {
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
