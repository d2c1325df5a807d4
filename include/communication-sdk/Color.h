#pragma once

namespace vantorel {

// An avatar colour.
struct Color {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

} // namespace vantorel
