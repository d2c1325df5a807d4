#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sipregistrar {

// A server program run as a child of a test process, with the signals of a fresh process
// (a child that inherits an ignored SIGTERM outlives its stop), stopped with SIGTERM when
// the test process dies, and its standard error appended to a log file. Stopped when the
// object goes: SIGTERM, then SIGKILL once the stop time-out has passed.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> arguments; // the program's path first
        std::string logPath;                // standard error, and standard output unless redirected
        int outputDescriptor = -1;          // standard output goes here instead, when not -1
        bool ownGroup = false;              // leads a process group of its own, stopped as a whole
        std::chrono::milliseconds stopTimeout{3000};
    };

    // Throws std::runtime_error when the process cannot be made.
    explicit ChildProcess(const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the process has ended (and it is then reaped).
    bool hasExited();
    void stop();

private:
    void signal(int number) const;

    pid_t pid_ = -1;
    bool ownGroup_;
    std::chrono::milliseconds stopTimeout_;
};

} // namespace sipregistrar
