#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// A 128-bit identifier; the SDK makes only random (version 4) values.
class Uuid {
public:
    Uuid(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

    // A new random version-4 value from the operating system's random source.
    static Uuid generate();

    // 36 characters, 8-4-4-4-12 lower-case hexadecimal digits.
    std::string toString() const;

    std::uint64_t high() const { return high_; }
    std::uint64_t low() const { return low_; }

private:
    std::uint64_t high_;
    std::uint64_t low_;
};

} // namespace vantorel
