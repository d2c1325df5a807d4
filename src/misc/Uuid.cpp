#include "misc/Uuid.h"

#include <random>

namespace vantorel {

namespace {

constexpr std::uint64_t kVersionMask = 0xF000;
constexpr std::uint64_t kVersion4 = 0x4000;
constexpr std::uint64_t kVariantMask = 0xC000000000000000ULL;
constexpr std::uint64_t kVariantRfc4122 = 0x8000000000000000ULL;

std::uint64_t randomWord() {
    // Per thread, so that making identifiers takes no lock.
    thread_local std::random_device source("getentropy");
    thread_local std::uniform_int_distribution<std::uint64_t> distribution;
    return distribution(source);
}

// Writes the hexadecimal digits of a word, most significant first, into the text
// positions that are not dashes.
void writeDigits(std::string& text, std::size_t first, std::size_t last, std::uint64_t word) {
    static constexpr char kDigits[] = "0123456789abcdef";
    int shift = 60;
    for (std::size_t position = first; position <= last; ++position) {
        if (text[position] == '-') {
            continue;
        }
        text[position] = kDigits[(word >> shift) & 0xF];
        shift -= 4;
    }
}

} // namespace

Uuid Uuid::generate() {
    std::uint64_t high = randomWord();
    std::uint64_t low = randomWord();
    high = (high & ~kVersionMask) | kVersion4;
    low = (low & ~kVariantMask) | kVariantRfc4122;
    return Uuid(high, low);
}

std::string Uuid::toString() const {
    std::string text = "00000000-0000-0000-0000-000000000000";
    writeDigits(text, 0, 17, high_);
    writeDigits(text, 19, 35, low_);
    return text;
}

} // namespace vantorel
