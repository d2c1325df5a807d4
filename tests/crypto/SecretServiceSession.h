#pragma once

#include "TempDir.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace vantorel::test {

// Sets an environment variable (or removes it, for nullopt) while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A session bus that cannot be reached, so that code looking for the Secret Service finds
// none, whatever session the tests run in.
class NoSessionBus {
public:
    NoSessionBus();

private:
    TempDir folder_;
    ScopedEnvironment address_;
};

// A Secret Service for one test: gnome-keyring-daemon on a session bus of its own, started
// with dbus-run-session in a fresh home folder. While it lives it is this process's session
// bus; on its way out it drops the process's connections to it and ends the bus, and with
// it the daemon.
class SecretServiceSession {
public:
    enum class Keyring {
        // Started by the session, its login keyring made and unlocked from a test password.
        UnlockedLogin,
        // Started by the bus at the first call, as a desktop's bus does: no keyring, so no
        // default collection.
        StartedByTheBus,
    };

    explicit SecretServiceSession(Keyring keyring = Keyring::UnlockedLogin);
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

private:
    void start();
    void waitUntilServing();
    void stop();

    Keyring keyring_;
    TempDir home_;
    pid_t session_ = -1;
    pid_t daemon_ = -1;
    std::optional<ScopedEnvironment> address_;
};

} // namespace vantorel::test
