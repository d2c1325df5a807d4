#include "SipRegistrar.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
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

} // namespace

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
    std::ofstream(folder_ + "/kamailio.log", std::ios::app)
        << "SipRegistrar: Kamailio ended during the test; starting it again on " << address_ << "\n";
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
    std::ofstream(folder_ + "/kamailio.log", std::ios::app) << "SipRegistrar: Kamailio did not start again\n";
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
