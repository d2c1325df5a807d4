#pragma once

#include "communication-sdk/RegistrationStatus.h"
#include "handlers/state/ConnectionCallbackHandler.h"
#include "misc/SteadyClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vantorel {

class ConnectReq;
class EventSender;
class ProvisioningHandler;
class RequestSender;
class SystemStateHandler;
class TransportBase;

// The SDK's view of its SIP registration. The transport reports the registration here; the
// handler keeps the system-state flag "Connected" in step with it, combines it with the
// server's maintenance mode into the status the application sees (a RegistrationEvent on
// every change), connects the account once the engine is "Ready to start", and answers the
// SIP stack's authentication requests with the TLS client certificate and key.
//
// The transport's calls come on the core thread, the maintenance flag on the thread that
// sets it, and the engine asks from its own threads, so the state is locked. The handler
// must be held in a shared pointer: its flag listeners reach it only while it lives.
class ConnectionHandler : public ConnectionCallbackHandler,
                          public std::enable_shared_from_this<ConnectionHandler> {
public:
    // requestSender: the core thread, which hands the connect request back to
    // handleConnectRequest; eventSender: the output thread. clock: read for the time of the
    // last registration change.
    ConnectionHandler(std::shared_ptr<TransportBase> transport, std::shared_ptr<RequestSender> requestSender,
                      std::shared_ptr<EventSender> eventSender, SteadyClockSource clock = steadyNow);
    ~ConnectionHandler() override;
    ConnectionHandler(const ConnectionHandler&) = delete;
    ConnectionHandler& operator=(const ConnectionHandler&) = delete;

    void setProvisioningHandler(std::shared_ptr<ProvisioningHandler> handler);
    // Also starts listening to "Maintenance Mode".
    void setSystemStateHandler(std::shared_ptr<SystemStateHandler> handler);
    // Tells the application it is offline and waits for "Ready to start" to connect.
    void start();
    // Releases the transport, both senders, the provisioning and the system-state handler.
    void stop();
    // On the core thread: registers the account of the request.
    void handleConnectRequest(const std::shared_ptr<ConnectReq>& request);
    // Posts a connect request with the account's credentials to the core thread, so that the
    // account registers again (after a resume or with new TLS data).
    void sendConnectRequest();
    RegistrationStatus getRegistrationStatus();

    void setOnline() override;
    void setOffline() override;
    // Offline; the application hears of each failure, also while it has heard offline
    // already: a first registration that fails must not look like one still under way.
    void setRegistrationFailed() override;
    void onAuthenticationRequested(LinphoneAuthInfo* authInfo) override;
    // Registered and not in maintenance.
    bool isOnline() override;
    int64_t msSinceStatusChange() override;

private:
    void setRegistrationState(int state);
    // Sends the status unless it was the last one sent; with the mutex held, so that the
    // events leave in the order of the changes.
    void sendRegistrationEvent(int status);
    void setMaintenanceMode(bool value);
    void onReadyToStart(bool ready);
    // A flag listener that calls the operation while the handler lives.
    std::function<void(bool)> listener(void (ConnectionHandler::*operation)(bool));

    std::shared_ptr<TransportBase> transport_;
    std::shared_ptr<EventSender> eventSender_;
    std::shared_ptr<RequestSender> requestSender_;
    std::shared_ptr<ProvisioningHandler> provisioningHandler_;
    std::shared_ptr<SystemStateHandler> systemStateHandler_;
    // the last state the transport reported: 0 offline, 1 online
    int registrationState_ = RegistrationStatusOffline;
    // the status last sent to the application
    int reportedStatus_ = RegistrationStatusOffline;
    std::chrono::steady_clock::time_point lastChange_;
    bool maintenance_ = false;
    SteadyClockSource clock_;
    std::mutex mutex_;
};

} // namespace vantorel
