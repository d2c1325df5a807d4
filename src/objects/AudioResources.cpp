/*
 * Maps a resource kind to a path: setting a kind again replaces its path, and an unset kind reads
 * as empty.
 */
#include "communication-sdk/AudioResources.h"

#include <utility>

namespace vantorel {

AudioResources::AudioResources() = default;

void AudioResources::setResource(int kind, std::string path) {
    resources_[kind] = std::move(path);
}

std::string AudioResources::getResource(int kind) const {
    const auto found = resources_.find(kind);
    return found != resources_.end() ? found->second : std::string();
}

} // namespace vantorel
