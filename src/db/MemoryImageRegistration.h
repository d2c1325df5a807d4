#pragma once

#include <cstdint>
#include <span>

namespace vantorel {

// Lets the "memvfs" file system open one database image held in memory, for as long as the
// object lives. A file name that names any other address or size opens nothing: whatever SQL
// text reaches a connection, it cannot make SQLite read process memory that the SDK did not
// hand over for an attach.
class MemoryImageRegistration {
public:
    explicit MemoryImageRegistration(std::span<const unsigned char> image);
    ~MemoryImageRegistration();
    MemoryImageRegistration(MemoryImageRegistration&& other) noexcept;
    MemoryImageRegistration(const MemoryImageRegistration&) = delete;
    MemoryImageRegistration& operator=(const MemoryImageRegistration&) = delete;
    MemoryImageRegistration& operator=(MemoryImageRegistration&&) = delete;

    // Whether an image of exactly this address and byte count is registered.
    static bool isRegistered(std::uintptr_t imageAddress, std::int64_t imageSize);

private:
    std::uintptr_t address;
    std::int64_t size;
    bool active = true;
};

} // namespace vantorel
