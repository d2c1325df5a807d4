/*
 * Runs the group-chat focus as a child process and holds on to the address it prints. The
 * constructor gives the child the write end of a pipe as its standard output, waits on the read
 * end for the first line and keeps that line as the factory address. An empty line counts as a
 * failed start, and the error then carries the child's log. Afterwards the object works through
 * the child's process id, for signals, and through the log file, which output() reads afresh on
 * each call.
 */
#include "ChatFocusProcess.h"

#include <array>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <unistd.h>

namespace chatfocus {

namespace {

using namespace std::chrono_literals;

// The focus registers within ChatFocus's own time-out; this leaves room for its start.
constexpr int kStartTimeoutMs = 15000;
constexpr std::chrono::milliseconds kStopTimeout = 3s;

// The first line the child writes, "" when it writes none in time.
std::string firstLine(int descriptor) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::array<char, 256> buffer{};
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{descriptor, POLLIN, 0};
        // The deadline is fixed before the loop, so output that arrives in small pieces does not
        // extend it. The check for time left comes first because poll takes a negative time-out as
        // no limit.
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
    try {
        // The focus prints its factory address on its standard output once it has registered.
        process_.emplace(sipregistrar::ChildProcess::Options{
            .arguments = {TAVIMO_CHAT_FOCUS, "--domain", settings.domain, "--address", settings.address.empty() ? settings.domain : settings.address,
                          "--proxy-port",
                          std::to_string(settings.proxyPort), "--control", settings.controlSocket, "--folder",
                          settings.folder},
            .logPath = log_,
            .outputDescriptor = pipeEnds[1],
            .stopTimeout = kStopTimeout});
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    // The parent's write end has to go before the read: while it is open, a child that exits
    // without a line gives no end of file, and firstLine would wait out its whole time.
    close(pipeEnds[1]);
    factoryUri_ = firstLine(pipeEnds[0]);
    close(pipeEnds[0]);
    if (factoryUri_.empty()) {
        // The child is dropped before output() reads the log, and log_ is still there for the
        // message.
        process_.reset();
        throw std::runtime_error("The chat focus did not start:\n" + output());
    }
}

void ChatFocusProcess::freeze() const {
    signal(SIGSTOP);
}

void ChatFocusProcess::thaw() const {
    signal(SIGCONT);
}

void ChatFocusProcess::signal(int number) const {
    if (kill(process_->pid(), number) != 0) {
        throw std::runtime_error("Cannot signal the chat focus");
    }
}

std::string ChatFocusProcess::output() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace chatfocus
