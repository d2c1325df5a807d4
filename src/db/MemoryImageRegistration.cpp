#include "db/MemoryImageRegistration.h"

#include <mutex>
#include <set>
#include <utility>

namespace vantorel {

namespace {

// Process-wide, as the file system is: any connection may open a registered image. One image
// may be attached to several connections at once, hence the counted set.
struct Registry {
    std::mutex mutex;
    std::multiset<std::pair<std::uintptr_t, std::int64_t>> images;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

MemoryImageRegistration::MemoryImageRegistration(std::span<const unsigned char> image)
    : address(reinterpret_cast<std::uintptr_t>(image.data())), size(static_cast<std::int64_t>(image.size())) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().images.emplace(address, size);
}

MemoryImageRegistration::~MemoryImageRegistration() {
    if (!active) {
        return;
    }
    std::lock_guard<std::mutex> lock(registry().mutex);
    const auto entry = registry().images.find({address, size});
    if (entry != registry().images.end()) {
        registry().images.erase(entry);
    }
}

MemoryImageRegistration::MemoryImageRegistration(MemoryImageRegistration&& other) noexcept
    : address(other.address), size(other.size), active(std::exchange(other.active, false)) {}

bool MemoryImageRegistration::isRegistered(std::uintptr_t imageAddress, std::int64_t imageSize) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().images.contains({imageAddress, imageSize});
}

} // namespace vantorel
