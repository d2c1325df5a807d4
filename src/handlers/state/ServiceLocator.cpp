#include "handlers/state/ServiceLocator.h"

#include "misc/log.h"

#include <utility>

namespace vantorel {

ServiceLocator::~ServiceLocator() {
    VLOG(1, "~ServiceLocator");
}

void ServiceLocator::stop() {
    VLOG(1, "ServiceLocator::stop");
    decltype(components_) released;
    {
        std::lock_guard lock(mutex_);
        released.swap(components_);
    }
    // The components are destroyed here, outside the lock, so that a destructor that
    // looks something up cannot deadlock.
}

} // namespace vantorel
