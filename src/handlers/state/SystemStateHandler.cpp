/*
 * Keeps a table of flags and a table of listeners behind one mutex and passes each set flag on to
 * its listeners. setState stores the value and copies the listener list in one locked step, then
 * calls the copies unlocked. Nothing is replayed: a component that registers after a flag was set
 * must ask getState for the current value.
 */
#include "handlers/state/SystemStateHandler.h"

#include "misc/EnumNameTable.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

namespace {

constexpr auto stateNames = makeEnumNameTable<int32_t>("Unknown state", {
    {0, "dbKey available"},
    {1, "Provisioned"},
    {2, "Ready to start"},
    {3, "Connected"},
    {4, "MainDbOpen"},
    {5, "Maintenance Mode"},
    {6, "Migration done"},
    {7, "Linphone"},
    {8, "Background Mode"},
    {9, "Idle Mode"},
});

} // namespace

SystemStateHandler::SystemStateHandler() {
    VLOG(1, "SystemStateHandler constructor");
}

SystemStateHandler::~SystemStateHandler() {
    VLOG(1, "~SystemStateHandler 1");
    VLOG(1, "~SystemStateHandler 2");
}

void SystemStateHandler::registerCallback(SystemState state, const std::string& name,
                                          std::function<void(bool)> callback) {
    VLOG(1, "Registering callback for event %s with name %s", stateToString(state).c_str(), name.c_str());
    std::lock_guard lock(mutex_);
    listeners_[state].push_back(SystemStateListener{std::move(callback), name});
}

void SystemStateHandler::setState(SystemState state, bool value) {
    VLOG(1, "System state %s = %s", stateToString(state).c_str(), value ? "true" : "false");
    // A copy, because a listener that registers another one for the same state may reallocate the
    // stored vector during the loop below.
    std::vector<SystemStateListener> listeners;
    {
        std::lock_guard lock(mutex_);
        states_[state] = value;
        const auto found = listeners_.find(state);
        if (found != listeners_.end()) {
            listeners = found->second;
        }
    }
    for (const SystemStateListener& listener : listeners) {
        VLOG(1, "Calling listener %s", listener.name.c_str());
        listener.callback(value);
    }
}

bool SystemStateHandler::getState(SystemState state) const {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(state);
    // find, unlike operator[], adds no entry, so asking for a flag leaves the table unchanged.
    return found != states_.end() && found->second;
}

std::string SystemStateHandler::stateToString(SystemState state) {
    return stateNames.nameOf(static_cast<int32_t>(state));
}

} // namespace vantorel
