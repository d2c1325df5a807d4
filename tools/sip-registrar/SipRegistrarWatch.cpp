#include "SipRegistrar.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <thread>

namespace sipregistrar {

namespace {

using namespace std::chrono_literals;

// How often the watcher looks whether Kamailio still runs.
constexpr auto kWatchInterval = 100ms;
// New starts after Kamailio ended by itself before the watcher gives up.
constexpr int kRestartAttempts = 5;
// How long the sockets of an ended Kamailio may take to go.
constexpr auto kPortsFreeTimeout = 10s;
// How much of the ended Kamailio's log goes to standard error: its reason to end is at the end.
constexpr std::size_t kLogTailBytes = 3000;

} // namespace

void SipRegistrar::report(const std::string& line) const {
    std::ofstream(folder_ + "/kamailio.log", std::ios::app) << line << "\n";
    // Also where a failing test's output shows it: the log goes with the registrar.
    std::cerr << line << std::endl;
}

pid_t SipRegistrar::kamailioPid() const {
    std::lock_guard lock(kamailioMutex_);
    return kamailio_ ? kamailio_->pid() : -1;
}

void SipRegistrar::watch() {
    std::unique_lock lock(kamailioMutex_);
    while (!watchWake_.wait_for(lock, kWatchInterval, [this] { return watchStop_; })) {
        if (kamailio_ && kamailio_->hasExited() && !restart()) {
            return;
        }
    }
}

bool SipRegistrar::restart() {
    const std::string log = output();
    std::cerr << "SipRegistrar: the end of Kamailio's log:\n"
              << log.substr(log.size() > kLogTailBytes ? log.size() - kLogTailBytes : 0) << std::endl;
    report("SipRegistrar: Kamailio ended during the test; starting it again on " + address_);
    for (int attempt = 0; attempt < kRestartAttempts && !watchStop_; ++attempt) {
        // Workers that outlived their parent would keep the sockets.
        if (kamailioGroup_ > 0) {
            kill(-kamailioGroup_, SIGKILL);
        }
        kamailio_.reset();
        // The ended Kamailio's control socket is left behind.
        std::error_code ignored;
        std::filesystem::remove(controlSocket(), ignored);
        if (waitUntilPortsAreFree() && start(users_)) {
            ++restarts_;
            return true;
        }
    }
    report("SipRegistrar: Kamailio did not start again");
    return false;
}

bool SipRegistrar::waitUntilPortsAreFree() const {
    const auto deadline = std::chrono::steady_clock::now() + kPortsFreeTimeout;
    while (isTaken()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void SipRegistrar::stopWatching() {
    {
        std::lock_guard lock(kamailioMutex_);
        watchStop_ = true;
    }
    watchWake_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

} // namespace sipregistrar
