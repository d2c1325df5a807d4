// Push payloads arrive from outside: whatever the text, decrypting it must end in a text or
// in nothing, without a crash, a leak or undefined behaviour. The Base64 decoder reads the
// same outside text.

#include "crypto/Base64.h"
#include "crypto/MobilePush.h"
#include "misc/LogBackend.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        vantorel::LogBackend::instance().setStderrVerbosity(vantorel::logbackend::kVerbosityOff);
        return true;
    }();
    static const vantorel::SecureBytes key(32, 0x42);
    (void)quiet;
    const std::string payload(reinterpret_cast<const char*>(data), size);
    (void)vantorel::pushMessageText(vantorel::decryptPushPayload(payload, key));
    (void)vantorel::base64Decode(payload);
    return 0;
}
