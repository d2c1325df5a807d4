/*
 * Turns the messenger's signals into application states and drives its start, background,
 * foreground and stop calls. Registration events pass a filter that remembers the last status, so
 * a repeated status does not report its state again; security issues and fatal errors have no such
 * memory. The stop raises one flag before its long call and another after it, and the
 * database-open handler reads the first so that no set-up begins once stopping has started.
 */
#include "tavimo/app/MessengerLifecycle.h"

#include "tavimo/bridge/SdkCall.h"

#include <QDebug>

namespace {
constexpr int kRegistrationOffline = 0;
constexpr int kRegistrationOnline = 1;
constexpr int kRegistrationMaintenance = 2;
constexpr int kSecurityIssueRevoked = 2;

// An event of the SDK; an empty one is logged and not used.
template <class Pointer> bool present(const Pointer& pointer, const char* what) {
    if (!pointer) {
        qWarning() << what << "arrived empty, ignored";
    }
    return pointer != nullptr;
}
} // namespace

MessengerLifecycle::MessengerLifecycle(const MessengerPaths& paths, const MessengerComponents& components,
                                       QObject* parent)
    : QObject(parent), messenger_(new DesktopMessenger(paths, components, this)) {
    // The emitting thread waits until the slot returns. An emission from this object's own thread
    // would deadlock on a blocking queued connection.
    connect(messenger_, &DesktopMessenger::DatabaseOpen, this, &MessengerLifecycle::onDatabaseOpen,
            Qt::BlockingQueuedConnection);
    connect(messenger_, &DesktopMessenger::RegistrationEvent, this, &MessengerLifecycle::onRegistrationEvent);
    connect(messenger_, &DesktopMessenger::SecurityIssueReceived, this, &MessengerLifecycle::onSecurityIssue);
    connect(messenger_, &DesktopMessenger::FatalErrorReceived, this, &MessengerLifecycle::onFatalError);
}

QString MessengerLifecycle::start() {
    try {
        messenger_->setSecureStorageEncryption(true);
        messenger_->start();
    } catch (const std::exception& error) {
        // The key store is the first thing a start writes: a store that cannot be reached or
        // is locked fails here, and every enrolment would fail after it.
        qWarning() << "Starting the messenger failed:" << error.what();
        return tr("This device's keys cannot be stored (%1), so it cannot be enrolled. The log tells more.")
            .arg(QString::fromUtf8(error.what()));
    }
    return {};
}

void MessengerLifecycle::stop() {
    // Events are still delivered during the stop, so a second stop() can arrive inside the first.
    // stopping_ is set before the call to turn that one away, while stopped_ tells that the call
    // has returned.
    if (stopping_ || stopped_) {
        return;
    }
    stopping_ = true;
    messenger_->stopWhileDelivering();
    stopped_ = true;
}

void MessengerLifecycle::enterBackground() {
    qDebug() << "Stopping messenger";
    callSdk("Entering background mode", [this] { messenger_->enterBackgroundMode(); });
}

void MessengerLifecycle::enterForeground() {
    qDebug() << "Starting messenger";
    callSdk("Entering foreground mode", [this] { messenger_->enterForegroundMode(); });
}

void MessengerLifecycle::onDatabaseOpen() {
    // The early return also releases the emitting thread, which waits in the blocking connection.
    if (stopping_) {
        qInfo() << "Main database open while stopping: nothing is set up";
        return;
    }
    emit databaseOpened();
}

void MessengerLifecycle::onRegistrationEvent(const vantorel::RegistrationEventPtr& event) {
    if (!present(event, "RegistrationEvent")) {
        return;
    }
    const int status = event->getState();
    // With the initial status 0, the events 0, 0, 1, 0 give in turn: nothing, registrationFailed,
    // READY, then wentOffline with OFFLINE.
    const bool first = !registrationHeard_;
    registrationHeard_ = true;
    // The first offline status after the start repeats the initial one: the state stays. A
    // later one while offline is a failed registration.
    if (status == registrationStatus_) {
        if (!first && status == kRegistrationOffline) {
            emit registrationFailed();
        }
        return;
    }
    qDebug().noquote()
        << QStringLiteral("RegistrationEvent changed from %1 to %2").arg(registrationStatus_).arg(status);
    registrationStatus_ = status;
    // A change to maintenance or to an unlisted status counts as not online too. Receivers hear
    // this before the new state is reported.
    if (status != kRegistrationOnline) {
        emit wentOffline();
    }
    switch (status) {
    case kRegistrationOffline:
        emit stateReported(AppState::OFFLINE);
        break;
    case kRegistrationOnline:
        emit stateReported(AppState::READY);
        break;
    case kRegistrationMaintenance:
        emit stateReported(AppState::MAINTENANCE);
        break;
    // An unlisted status reports no state, but it was remembered above, so its repeat is dropped
    // as unchanged.
    default:
        break;
    }
}

void MessengerLifecycle::onSecurityIssue(const vantorel::SecurityIssuePtr& issue) {
    if (!present(issue, "SecurityIssueReceived")) {
        return;
    }
    qDebug() << "SecurityIssueReceived:" << issue->getCode();
    // Other codes are only logged; the application state stays as it is.
    if (issue->getCode() == kSecurityIssueRevoked) {
        emit stateReported(AppState::REVOKED);
    }
}

void MessengerLifecycle::onFatalError(const vantorel::FatalErrorPtr& error) {
    if (!present(error, "FatalErrorReceived")) {
        return;
    }
    qWarning() << "FatalErrorReceived:" << error->getCode();
    emit stateReported(AppState::REVOKED);
}
