#pragma once

#include <cstdint>

// Stands for a run of messages that a filtered page left out between two that it kept.
struct GapMessage {
    std::uint64_t count = 0;
};
