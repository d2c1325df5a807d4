#pragma once

// How the engine's background policy judges whether the SDK has work in progress. The
// engine keeps one value, 2 unless the application chooses another: with 2 the SDK counts
// as never busy, so that it goes idle in the background as soon as it was not activated
// recently; any other value lets the core thread's busy test decide.

#include <cstdint>

namespace vantorel {

enum BackgroundPolicyVariant : int32_t {};

} // namespace vantorel
