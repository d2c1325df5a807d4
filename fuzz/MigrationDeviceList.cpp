// The server's list of the user's devices that a migration can come from arrives from
// outside: whatever its text, reading it gives devices or an exception, never a crash or an
// unchecked number conversion, and each device read has its id as decimal digits.

#include "FuzzSupport.h"
#include "communication-sdk/MigrationDevice.h"
#include "objects/MigrationDeviceEntry.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        vantorel::fuzz::quietLog();
        return true;
    }();
    (void)quiet;
    using vantorel::fuzz::require;
    try {
        for (const auto& device : vantorel::MigrationDeviceEntry::readList(
                 std::string(reinterpret_cast<const char*>(data), size))) {
            require(device != nullptr, "every device is there");
            const std::string id = device->getDeviceId();
            require(!id.empty() && id.find_first_not_of("-0123456789") == std::string::npos,
                    "the device id is a decimal number");
        }
    } catch (const std::exception&) {
        // Text that is no list of devices is refused.
    }
    return 0;
}
