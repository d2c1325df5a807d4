#include "misc/Uuid.h"

#include <pthread.h>
#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vantorel {

namespace {

constexpr std::uint64_t kVersionMask = 0xF000;
constexpr std::uint64_t kVersion4 = 0x4000;
constexpr std::uint64_t kVariantMask = 0xC000000000000000ULL;
constexpr std::uint64_t kVariantRfc4122 = 0x8000000000000000ULL;

// Raised in a forked child, so that no thread of it hands out bytes its parent has
// buffered (and may hand out too).
std::atomic<unsigned> forkGeneration{0};

void countFork() {
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

void fillFromSystem(unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("random source failed: ") + std::strerror(errno));
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

// Random bytes of the operating system, read a block at a time per thread: one system call
// serves many identifiers, and making one takes no lock. Each byte is handed out once and
// wiped from the buffer as it goes.
class RandomBuffer {
public:
    std::uint64_t word() {
        if (position_ == bytes_.size() || generation_ != forkGeneration.load(std::memory_order_relaxed)) {
            refill();
        }
        std::uint64_t value = 0;
        std::memcpy(&value, bytes_.data() + position_, sizeof value);
        std::memset(bytes_.data() + position_, 0, sizeof value);
        position_ += sizeof value;
        return value;
    }

private:
    void refill() {
        static const bool forkCounted = pthread_atfork(nullptr, nullptr, countFork) == 0;
        if (!forkCounted) {
            throw std::runtime_error("random source: fork handler not registered");
        }
        generation_ = forkGeneration.load(std::memory_order_relaxed);
        fillFromSystem(bytes_.data(), bytes_.size());
        position_ = 0;
    }

    // A whole number of words; 256 bytes are 16 identifiers.
    std::array<unsigned char, 256> bytes_{};
    std::size_t position_ = bytes_.size();
    unsigned generation_ = 0;
};

std::uint64_t randomWord() {
    thread_local RandomBuffer buffer;
    return buffer.word();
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
