#pragma once

#include "tavimo/app/AppState.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QObject>

struct MessengerPaths;

// The SDK messenger's life in the program: made over the laid-out files, started, sent to
// the background and back with the session, and stopped once, off the GUI thread while the
// GUI thread keeps delivering events. What the messenger reports about the account's
// connection (registration, revocation, fatal errors) becomes the application state it asks
// for. GUI thread only.
//
// The messenger is stopped, never deleted, while the process runs: image providers,
// dialogs, the contact cache and the attachment library keep reaching it, and a stopped
// engine answers them (or refuses, which they catch) instead of leaving them a dangling
// pointer.
class MessengerLifecycle : public QObject {
    Q_OBJECT
public:
    // Makes the messenger; it starts with start(), once the receivers of the signals below
    // are connected.
    MessengerLifecycle(const MessengerPaths& paths, const MessengerComponents& components, QObject* parent);

    // Stays valid for the life of the process, also after the stop.
    DesktopMessenger* messenger() const { return messenger_; }
    // Starts the messenger; answers why it could not (its keys cannot be stored or read),
    // empty when it started.
    QString start();
    bool isStopped() const { return stopped_; }
    // Stops the SDK off the GUI thread while the GUI thread keeps delivering events, so that
    // a database-open hand-over that waits on the GUI thread cannot hold the stop up. Once.
    void stop();
    void enterBackground();
    void enterForeground();

signals:
    // The main database opened (at the start and after each deep sleep) while the messenger
    // is not stopping. The SDK's output thread waits until the receivers have run, so that no
    // event overtakes the set-up they make.
    void databaseOpened();
    // The state that the account's connection asks the program to show.
    void stateReported(AppState::Value state);
    // The account is no longer online.
    void wentOffline();
    // A registration after the first one failed while the account was offline already.
    void registrationFailed();

private slots:
    void onDatabaseOpen();
    void onRegistrationEvent(const vantorel::RegistrationEventPtr& event);
    void onSecurityIssue(const vantorel::SecurityIssuePtr& issue);
    void onFatalError(const vantorel::FatalErrorPtr& error);

private:
    DesktopMessenger* messenger_;
    int registrationStatus_ = 0;
    bool registrationHeard_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
};
