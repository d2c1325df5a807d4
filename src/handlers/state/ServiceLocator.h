#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vantorel {

// The engine's registry of its components, keyed by the class they are registered
// under. Components look up collaborators that they were not handed directly. The
// engine registers while the request threads already read, so the map is locked.
class ServiceLocator {
public:
    ServiceLocator() = default;
    ~ServiceLocator();
    ServiceLocator(const ServiceLocator&) = delete;
    ServiceLocator& operator=(const ServiceLocator&) = delete;

    // Registers a component under T. The first registration of a class wins: a later
    // one is dropped without notice.
    template <class T>
    void add(std::shared_ptr<T> component) {
        std::lock_guard lock(mutex_);
        components_.try_emplace(std::type_index(typeid(T)), std::move(component));
    }

    // The component registered under T; empty when there is none (or after stop).
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        const auto found = components_.find(std::type_index(typeid(T)));
        return found == components_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

    // Forgets every component, releasing the locator's references to them.
    void stop();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> components_;
};

} // namespace vantorel
