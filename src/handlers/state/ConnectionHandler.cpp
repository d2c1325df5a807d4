/*
 * Carries registration reports from the SIP transport to the application, and connect requests
 * from the ready flag to the transport. A report goes through setRegistrationState, which stores
 * it, updates the Connected flag and then sends an event unless maintenance hides it. Connecting
 * has two halves: sendConnectRequest posts the account's credentials to the core thread, and
 * handleConnectRequest passes them to the transport. One non-recursive mutex guards the state and
 * the collaborator pointers; collaborators are called on copies after it is released, except the
 * event sender, which is called with it held.
 */
#include "handlers/state/ConnectionHandler.h"

#include "communication-sdk/AccountInfo.h"
#include "communication-sdk/ConnectionEvents.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "misc/EnumNameTable.h"
#include "misc/log.h"
#include "threads/EventSender.h"
#include "threads/RequestSender.h"
#include "transports/TransportBase.h"

#include <utility>

namespace vantorel {

namespace {

constexpr auto statusNames = makeEnumNameTable<int32_t>("Unknown", {
    {RegistrationStatusOffline, "Offline"},
    {RegistrationStatusOnline, "Online"},
    {RegistrationStatusMaintenance, "Maintenance"},
});

constexpr const char* listenerName = "ConnectionHandler";

// The handler's collaborators are released by stop; anything that still arrives is dropped.
template <class T> bool isWired(const std::shared_ptr<T>& collaborator, const char* operation) {
    if (!collaborator) {
        VLOG_WARNING("ConnectionHandler::%s after stop, ignored", operation);
    }
    return collaborator != nullptr;
}

} // namespace

ConnectionHandler::ConnectionHandler(std::shared_ptr<TransportBase> transport,
                                     std::shared_ptr<RequestSender> requestSender,
                                     std::shared_ptr<EventSender> eventSender, SteadyClockSource clock)
    : transport_(std::move(transport)), eventSender_(std::move(eventSender)),
      requestSender_(std::move(requestSender)), clock_(std::move(clock)) {
    // Set in the body because lastChange_ is declared before clock_: a member initialiser would
    // call the clock before it is constructed.
    lastChange_ = clock_();
}

ConnectionHandler::~ConnectionHandler() {
    VLOG(1, "~ConnectionHandler 1");
    VLOG(1, "~ConnectionHandler 2");
}

void ConnectionHandler::setProvisioningHandler(std::shared_ptr<ProvisioningHandler> handler) {
    std::lock_guard lock(mutex_);
    provisioningHandler_ = std::move(handler);
}

void ConnectionHandler::setSystemStateHandler(std::shared_ptr<SystemStateHandler> handler) {
    // Must come before the move below, which empties the parameter. The handler must already be
    // owned by a shared pointer here, or the listener holds an empty weak reference and does
    // nothing.
    handler->registerCallback(SystemState::MaintenanceMode, listenerName,
                              listener(&ConnectionHandler::setMaintenanceMode));
    std::lock_guard lock(mutex_);
    systemStateHandler_ = std::move(handler);
}

void ConnectionHandler::start() {
    std::shared_ptr<SystemStateHandler> states;
    {
        std::lock_guard lock(mutex_);
        // Whatever was sent before: the application starts from offline.
        eventSender_->sendEvent(std::make_shared<RegistrationEvent>(RegistrationStatusOffline));
        states = systemStateHandler_;
    }
    // Registered with the mutex released, because the listener leads to sendConnectRequest, which
    // locks it again; a listener called during registration would otherwise deadlock.
    states->registerCallback(SystemState::ReadyToStart, listenerName,
                             listener(&ConnectionHandler::onReadyToStart));
}

// Only the collaborators go: the registration and maintenance state stay, so the getters still
// answer. A call that copied a pointer before this finishes with its own reference.
void ConnectionHandler::stop() {
    std::lock_guard lock(mutex_);
    transport_.reset();
    eventSender_.reset();
    requestSender_.reset();
    provisioningHandler_.reset();
    systemStateHandler_.reset();
}

std::function<void(bool)> ConnectionHandler::listener(void (ConnectionHandler::*operation)(bool)) {
    // The weak reference keeps the stored callback from owning this handler, which itself owns the
    // system-state handler; a strong one would form a cycle. Locking it keeps the handler alive
    // until the operation returns.
    return [handler = weak_from_this(), operation](bool value) {
        if (const auto self = handler.lock()) {
            ((*self).*operation)(value);
        }
    };
}

void ConnectionHandler::onReadyToStart(bool ready) {
    if (!ready) {
        VLOG_ERROR("This is not expected to happen!");
        return;
    }
    VLOG(1, "We are ready to connect...");
    sendConnectRequest();
}

void ConnectionHandler::sendConnectRequest() {
    std::shared_ptr<ProvisioningHandler> provisioning;
    std::shared_ptr<RequestSender> coreThread;
    {
        std::lock_guard lock(mutex_);
        provisioning = provisioningHandler_;
        coreThread = requestSender_;
    }
    // The check stops at the first missing collaborator, so a call after stop logs a single
    // warning.
    if (!isWired(provisioning, "sendConnectRequest") || !isWired(coreThread, "sendConnectRequest")) {
        return;
    }
    const std::shared_ptr<AccountInfo> account = provisioning->getAccountInfo();
    // Outside the lock: posted from the core thread itself, the request is handled at once.
    coreThread->sendRequest(
        std::make_shared<ConnectReq>(account->getSipId(), account->getPassword(), account->getUserName()));
}

void ConnectionHandler::handleConnectRequest(const std::shared_ptr<ConnectReq>& request) {
    std::shared_ptr<TransportBase> sipTransport;
    {
        std::lock_guard lock(mutex_);
        sipTransport = transport_;
    }
    if (!isWired(sipTransport, "handleConnectRequest")) {
        return;
    }
    // Works from the credentials in the request, as sendConnectRequest read them; the provisioning
    // is not asked again.
    sipTransport->setTransportId(request->getSipId());
    sipTransport->connect(request->getSipId(), request->getPassword(), request->getUserName());
}

void ConnectionHandler::onAuthenticationRequested(LinphoneAuthInfo* authInfo) {
    std::shared_ptr<ProvisioningHandler> provisioning;
    std::shared_ptr<TransportBase> sipTransport;
    {
        std::lock_guard lock(mutex_);
        provisioning = provisioningHandler_;
        sipTransport = transport_;
    }
    // If either collaborator is gone, the method returns without handing anything to the transport
    // for this authInfo.
    if (!isWired(provisioning, "onAuthenticationRequested") ||
        !isWired(sipTransport, "onAuthenticationRequested")) {
        return;
    }
    const SecureString privateKey = provisioning->getTlsPrivateKey();
    const std::string certificate = provisioning->getClientCertificate();
    sipTransport->setClientCertificate(authInfo, certificate, privateKey);
}

void ConnectionHandler::setOnline() {
    setRegistrationState(RegistrationStatusOnline);
}

void ConnectionHandler::setOffline() {
    setRegistrationState(RegistrationStatusOffline);
}

void ConnectionHandler::setRegistrationFailed() {
    bool reportedOffline = false;
    {
        std::lock_guard lock(mutex_);
        // Read before setOffline, which may change it: it tells whether setOffline can still send
        // the Offline event itself.
        reportedOffline = reportedStatus_ == RegistrationStatusOffline;
    }
    // Called without the mutex, since setRegistrationState takes it.
    setOffline();
    std::lock_guard lock(mutex_);
    // Sent directly because sendRegistrationEvent drops a repeated status. A first registration
    // that fails finds Offline already stored and reported, so setOffline sends nothing and this
    // event goes out. After Online, setOffline sends the event and this block is skipped, so the
    // application gets one event either way.
    if (reportedOffline && !maintenance_ && isWired(eventSender_, "setRegistrationFailed")) {
        VLOG(1, "Sending RegistrationEvent with status Offline: the registration failed");
        eventSender_->sendEvent(std::make_shared<RegistrationEvent>(RegistrationStatusOffline));
    }
}

void ConnectionHandler::setRegistrationState(int state) {
    std::shared_ptr<SystemStateHandler> states;
    {
        std::lock_guard lock(mutex_);
        // A repeated report ends here, so it neither restarts the time since the last change nor
        // sets the Connected flag again.
        if (state == registrationState_) {
            return;
        }
        registrationState_ = state;
        lastChange_ = clock_();
        states = systemStateHandler_;
    }
    // Outside the lock: the flag's listeners may ask this handler.
    if (isWired(states, "setRegistrationState")) {
        states->setState(SystemState::Connected, state == RegistrationStatusOnline);
    }
    std::lock_guard lock(mutex_);
    // Maintenance may have been switched while the mutex was free, so both it and the registration
    // are read afresh instead of using the parameter.
    if (!maintenance_) {
        sendRegistrationEvent(registrationState_);
    }
}

void ConnectionHandler::sendRegistrationEvent(int status) {
    // The mutex must be held by the caller. After stop the status is not recorded as reported,
    // because nothing was sent.
    if (status == reportedStatus_ || !isWired(eventSender_, "sendRegistrationEvent")) {
        return;
    }
    reportedStatus_ = status;
    VLOG(1, "Sending RegistrationEvent with status %s", statusNames.nameOf(status));
    eventSender_->sendEvent(std::make_shared<RegistrationEvent>(status));
}

// Registration changes during maintenance are stored but not sent. If Online was reported,
// maintenance starts and the registration then drops, the application gets Maintenance and, when
// it ends, Offline. A repeated true is dropped as the same status, and false outside maintenance
// does nothing.
void ConnectionHandler::setMaintenanceMode(bool value) {
    std::lock_guard lock(mutex_);
    if (value) {
        maintenance_ = true;
        sendRegistrationEvent(RegistrationStatusMaintenance);
    } else if (maintenance_) {
        maintenance_ = false;
        sendRegistrationEvent(registrationState_);
    }
}

RegistrationStatus ConnectionHandler::getRegistrationStatus() {
    std::lock_guard lock(mutex_);
    // The cast is valid because setOnline and setOffline are the only sources of the stored state,
    // and both pass RegistrationStatus values.
    return maintenance_ ? RegistrationStatusMaintenance : static_cast<RegistrationStatus>(registrationState_);
}

bool ConnectionHandler::isOnline() {
    std::lock_guard lock(mutex_);
    return !maintenance_ && registrationState_ == RegistrationStatusOnline;
}

int64_t ConnectionHandler::msSinceStatusChange() {
    std::lock_guard lock(mutex_);
    // Counts from construction until the first registration change; maintenance switches do not
    // reset it. Fractions are cut off: 1999 microseconds give 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - lastChange_).count();
}

} // namespace vantorel
