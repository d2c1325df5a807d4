#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

// The session's suspend, resume, lock and unlock notices from logind (org.freedesktop.login1
// on the system bus), and the delay inhibitor that makes logind wait for the program before
// it suspends: logind holds the suspend back until the inhibitor is released, or until its
// own limit (InhibitDelayMaxSec, 5 s by default) has passed. Every call is asynchronous.
class LogindWatcher : public QObject {
    Q_OBJECT
public:
    explicit LogindWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    // Takes the delay inhibitor unless it is held or asked for already.
    void takeSleepDelay();
    void releaseSleepDelay();

signals:
    // True before a suspend, false after the resume.
    void prepareForSleep(bool start);
    void lockChanged(bool locked);

private slots:
    void onPrepareForSleep(bool start);
    void onLock();
    void onUnlock();

private:
    void watchSession();

    QDBusConnection bus_;
    // Wanted from the request until the release; an inhibitor that arrives after a release
    // is dropped at once.
    bool delayWanted_ = false;
    QDBusUnixFileDescriptor delay_;
};
