/*
 * Starts dnsmasq for one domain on one address and reports whether it came up. The constructor
 * gives up if the port is already bound, otherwise launches the child and blocks until the port
 * shows as bound, the child ends or the start time-out passes. The result is kept in bound_, which
 * isRunning combines with the child's present state.
 */
#include "DomainNameServer.h"

#include "SocketTable.h"

#include <chrono>
#include <thread>

namespace sipregistrar {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 5s;
constexpr auto kStopTimeout = 500ms;

} // namespace

DomainNameServer::DomainNameServer(const std::string& address, const std::string& domain,
                                   const std::string& logPath)
    : address_(address) {
    // Something outside the tests may hold the port already.
    if (isBoundOnUdp(address, kPort)) {
        // Leaves dnsmasq_ empty and bound_ false, so isRunning answers false.
        return;
    }
    dnsmasq_.emplace(ChildProcess::Options{
        .arguments = {TAVIMO_DNSMASQ, "--keep-in-foreground", "--conf-file=/dev/null", "--pid-file",
                      "--log-facility=-", "--no-resolv", "--no-hosts", "--no-poll", "--bind-interfaces",
                      "--listen-address=" + address, "--port=" + std::to_string(kPort),
                      // Names under the domain that it does not know are answered as unknown, not refused.
                      "--local=/" + domain + "/", "--host-record=" + domain + "," + address,
                      "--srv-host=_stun._udp." + domain + "," + domain + "," + std::to_string(kStunPort)},
        .logPath = logPath,
        .stopTimeout = kStopTimeout});
    bound_ = waitUntilBound();
}

bool DomainNameServer::isRunning() {
    // bound_ must be tested first: it is true only after a launch, which keeps an empty dnsmasq_
    // from being dereferenced.
    return bound_ && !dnsmasq_->hasExited();
}

std::string DomainNameServer::location() const {
    return "[" + address_ + "]:" + std::to_string(kPort);
}

bool DomainNameServer::waitUntilBound() {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Checking for an exit ends the wait early instead of spending the full five seconds on a dead
    // child.
    while (std::chrono::steady_clock::now() < deadline && !dnsmasq_->hasExited()) {
        if (isBoundOnUdp(address_, kPort)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

} // namespace sipregistrar
