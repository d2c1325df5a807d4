#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel {

// The named flags through which the engine's components coordinate start-up and
// connection. Any other value is a flag too; only its text is "Unknown state".
enum class SystemState : int32_t {
    DbKeyAvailable = 0,
    Provisioned = 1,
    ReadyToStart = 2,
    Connected = 3,
    MainDbOpen = 4,
    MaintenanceMode = 5,
    MigrationDone = 6,
    Linphone = 7,
    BackgroundMode = 8,
    IdleMode = 9,
};

// One watcher of a flag; the name only appears in log lines and need not be unique.
struct SystemStateListener {
    std::function<void(bool)> callback;
    std::string name;
};

// The table of system-state flags and their listeners. The handler gives the flags no
// meaning: components set them and others listen. Every setState calls the flag's listeners,
// also when the value did not change, synchronously on the setting thread.
//
// Flags are set from several threads, so both tables are locked; the lock is never held
// while a listener runs, because listeners set further flags and register listeners.
class SystemStateHandler {
public:
    SystemStateHandler();
    ~SystemStateHandler();
    SystemStateHandler(const SystemStateHandler&) = delete;
    SystemStateHandler& operator=(const SystemStateHandler&) = delete;

    // Appends a listener to the flag's list. A listener registered while the flag's
    // listeners are being called hears from the next setState on.
    void registerCallback(SystemState state, const std::string& name, std::function<void(bool)> callback);
    // Stores the value, then calls the flag's listeners in registration order. An exception
    // of a listener (std::bad_function_call for an empty one) reaches the caller and skips
    // the remaining listeners; the flag keeps the new value.
    void setState(SystemState state, bool value);
    // False for a flag that was never set.
    bool getState(SystemState state) const;

    static std::string stateToString(SystemState state);

private:
    mutable std::mutex mutex_;
    std::map<SystemState, bool> states_;
    std::map<SystemState, std::vector<SystemStateListener>> listeners_;
};

} // namespace vantorel
