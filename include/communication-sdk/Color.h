#pragma once

#include <cstdint>

namespace vantorel {

// An avatar colour.
struct Color {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

} // namespace vantorel
