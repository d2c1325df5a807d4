#include "ChatFocusProcess.h"

#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace chatfocus {

namespace {

using namespace std::chrono_literals;

// The focus registers within ChatFocus's own time-out; this leaves room for its start.
constexpr int kStartTimeoutMs = 15000;
constexpr auto kStopTimeout = 3s;

// The first line the child writes, "" when it writes none in time.
std::string firstLine(int descriptor) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::array<char, 256> buffer{};
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{descriptor, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        const ssize_t got = read(descriptor, buffer.data(), buffer.size());
        if (got <= 0) {
            return {};
        }
        line.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

ChatFocusProcess::ChatFocusProcess(const FocusSettings& settings) : log_(settings.folder + "/focus.log") {
    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("Cannot make a pipe for the chat focus");
    }
    const std::string port = std::to_string(settings.proxyPort);
    pid_ = fork();
    if (pid_ < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw std::runtime_error("Cannot fork for the chat focus");
    }
    if (pid_ == 0) {
        for (int signal = 1; signal < NSIG; ++signal) {
            std::signal(signal, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The focus never outlives the test that started it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(TAVIMO_CHAT_FOCUS, TAVIMO_CHAT_FOCUS, "--domain", settings.domain.c_str(), "--proxy-port",
              port.c_str(), "--control", settings.controlSocket.c_str(), "--folder", settings.folder.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    factoryUri_ = firstLine(pipeEnds[0]);
    close(pipeEnds[0]);
    if (factoryUri_.empty()) {
        stop();
        throw std::runtime_error("The chat focus did not start:\n" + output());
    }
}

ChatFocusProcess::~ChatFocusProcess() {
    stop();
}

std::string ChatFocusProcess::output() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ChatFocusProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

} // namespace chatfocus
