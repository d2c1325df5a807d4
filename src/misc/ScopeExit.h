#pragma once

#include <utility>

namespace vantorel {

// Runs the action when the scope ends, however it ends, unless dismissed. The action runs
// in a destructor: it must not throw.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action onExit) : action(std::move(onExit)) {}
    ~ScopeExit() {
        if (armed) {
            action();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void dismiss() { armed = false; }

private:
    Action action;
    bool armed = true;
};

} // namespace vantorel
