#pragma once

#include <cstdint>

namespace vantorel {

// How many of a person's devices hold a capability.
enum CapabilitySupport : int32_t {
    Any = 0, // at least one
    All = 1, // every one
};

} // namespace vantorel
