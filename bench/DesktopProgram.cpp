// The desktop program as a person meets it, each figure beside the same figure of a bare QML
// window with one Text (tavimo-bare-window) measured in the same run, both shown on an X
// server of their own (Xvfb, software rendering) with a new data folder:
// - BM_FirstPaintedWindow: from starting the program to its first painted frame (target: at
//   most 600 ms), as Qt Quick's render loop reports it (qt.scenegraph.time.renderloop), at the
//   first start with a new data folder and at a later one;
// - BM_IdleProgram: once the window is painted and settled, the processor time over a span as
//   a percentage of one core (target: below 0.5 %), the wake-ups per second (the context
//   switches of all its threads) and the resident memory at the span's end.
// The span is TAVIMO_BENCH_IDLE_SECONDS (300 unless set; a second in the brief run).

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
    // The program with its arguments and these variables added to the environment; its
    // standard output and error go to the file.
    Child(const std::vector<std::string>& command, const std::vector<std::string>& variables,
          const std::string& output) {
        std::vector<std::string> environment = variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
        exited_ = exited_ || waitpid(pid_, nullptr, WNOHANG) != 0;
        return !exited_;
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
        : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                  folder_.file("display")) {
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
            if (!lines.eof() && !line.empty() &&
                line.find_first_not_of("0123456789") == std::string::npos) {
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

// One of the two programs started with a new data folder on the run's display; it writes
// a line for each frame it renders, the program into its log, the reference to its output.
class ShownProgram {
public:
    // In the folder, which an earlier start of the program may have filled.
    ShownProgram(int program, const TempFolder& folder)
        : folder_(folder), log_(program == 0 ? folder.file("data/logs") : folder.file("output")),
          framesBefore_(framesLogged()),
          child_(command(program),
                 {"DISPLAY=" + display().name(), "QT_QPA_PLATFORM=xcb", "LIBGL_ALWAYS_SOFTWARE=1",
                  "QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true",
                  // In a sanitized tree: the X keyboard library fails the strict string checks,
                  // and a program that is stopped is no leak check.
                  "ASAN_OPTIONS=detect_leaks=0"},
                 folder.file("output")),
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

private:
    std::vector<std::string> command(int program) const {
        if (program == 0) {
            return {kPrograms[0], "--appdata", folder_.file("data")};
        }
        return {kPrograms[1]};
    }
    // The rendered frames that the log (a folder of daily files or one file) reports.
    int framesLogged() const {
        std::vector<std::string> files;
        if (std::filesystem::is_directory(log_)) {
            for (const auto& entry : std::filesystem::directory_iterator(log_)) {
                files.push_back(entry.path().string());
            }
        } else {
            files.push_back(log_);
        }
        int frames = 0;
        for (const std::string& file : files) {
            std::string text = contents(file);
            for (char& character : text) {
                character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
            }
            for (std::size_t at = text.find("frame rendered"); at != std::string::npos;
                 at = text.find("frame rendered", at + 1)) {
                ++frames;
            }
        }
        return frames;
    }

    const TempFolder& folder_;
    std::string log_;
    int framesBefore_;
    Child child_;
    Clock::time_point started_;
};

// A process's figures from /proc: user and system clock ticks, context switches of all its
// threads, resident kilobytes.
struct ProcessFigures {
    long long ticks = 0;
    long long switches = 0;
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
        figures.switches +=
            statusValue(status, "voluntary_ctxt_switches") + statusValue(status, "nonvoluntary_ctxt_switches");
    }
    figures.residentKilobytes = statusValue(contents(folder + "/status"), "VmRSS");
    return figures;
}

// Argument "again": 0 times the first start with a new data folder (the program makes the
// device's keys then), 1 a later start with the folder the first one left.
void BM_FirstPaintedWindow(benchmark::State& state) {
    const int program = static_cast<int>(state.range(0));
    const bool again = state.range(1) != 0;
    for (auto _ : state) {
        const TempFolder folder;
        if (again && !ShownProgram(program, folder).firstFrameMilliseconds()) {
            state.SkipWithError("the first start rendered no frame within a minute");
            break;
        }
        ShownProgram shown(program, folder);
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
    const int span = vantorel::bench::briefRun() ? 1 : vantorel::bench::countFrom("TAVIMO_BENCH_IDLE_SECONDS", 300);
    for (auto _ : state) {
        const TempFolder folder;
        ShownProgram shown(program, folder);
        if (!shown.firstFrameMilliseconds()) {
            state.SkipWithError("no frame was rendered within a minute");
            break;
        }
        // What the start set going (the SDK's start, the first pages' loaders) ends first.
        std::this_thread::sleep_for(std::chrono::seconds(vantorel::bench::briefRun() ? 1 : 10));
        const ProcessFigures before = figuresOf(shown.pid());
        std::this_thread::sleep_for(std::chrono::seconds(span));
        const ProcessFigures after = figuresOf(shown.pid());
        const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
        state.counters["cpu_percent"] = 100.0 * static_cast<double>(after.ticks - before.ticks) / ticksPerSecond / span;
        state.counters["wakeups_per_s"] = static_cast<double>(after.switches - before.switches) / span;
        state.counters["resident_MB"] = static_cast<double>(after.residentKilobytes) / 1024;
    }
    state.counters["span_s"] = span;
    state.SetLabel(kLabels[program]);
}
BENCHMARK(BM_IdleProgram)->ArgName("program")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
