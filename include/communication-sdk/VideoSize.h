#pragma once

// A video capture size (definition) that the SIP stack supports.

#include <cstdint>
#include <string>

namespace vantorel {

class VideoSize {
public:
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    // This is the core's preferred definition.
    bool active = false;
};

} // namespace vantorel
