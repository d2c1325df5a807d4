#include "ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sipregistrar {

namespace {

// Runs in the forked child: only calls that are safe after a fork of a threaded process.
[[noreturn]] void becomeProgram(const ChildProcess::Options& options, char* const* argv) {
    if (options.ownGroup) {
        setpgid(0, 0);
    }
    for (int number = 1; number < NSIG; ++number) {
        std::signal(number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int log = open(options.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(options.outputDescriptor >= 0 ? options.outputDescriptor : log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execv(argv[0], argv);
    _exit(127);
}

} // namespace

ChildProcess::ChildProcess(const Options& options)
    : ownGroup_(options.ownGroup), stopTimeout_(options.stopTimeout) {
    if (options.arguments.empty()) {
        throw std::invalid_argument("A child process needs a program");
    }
    // Built before the fork: the child may not allocate.
    std::vector<char*> argv;
    for (const std::string& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("Cannot fork for " + options.arguments.front());
    }
    if (pid_ == 0) {
        becomeProgram(options, argv.data());
    }
    // Also here: a stop that comes before the child has run its own setpgid would
    // otherwise signal a group that does not exist yet.
    if (options.ownGroup) {
        setpgid(pid_, pid_);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::hasExited() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
    }
    return pid_ <= 0;
}

void ChildProcess::signal(int number) const {
    kill(ownGroup_ ? -pid_ : pid_, number);
}

void ChildProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    signal(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + stopTimeout_;
    while (!hasExited()) {
        if (std::chrono::steady_clock::now() > deadline) {
            signal(SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace sipregistrar
