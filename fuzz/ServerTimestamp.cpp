// The settings and phone book timestamps arrive as the server's answer text: whatever it
// holds, the timestamp is the decimal number at its start (after white space and a sign),
// and 0 when there is none or it does not fit in 64 bits.

#include "FuzzSupport.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "http/HttpResponse.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace {

// The same reading done another way: C white space, an optional sign, then the digits.
std::int64_t expected(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && std::strchr(" \t\n\v\f\r", text[start]) != nullptr && text[start] != '\0') {
        ++start;
    }
    if (start < text.size() && text[start] == '+' && start + 1 < text.size() && text[start + 1] != '-') {
        ++start;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value, 10);
    (void)end;
    return error == std::errc() ? value : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        vantorel::fuzz::quietLog();
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto body = std::make_shared<vantorel::SecureBytes>(text.begin(), text.end());
    const vantorel::HttpResponse response(200, body, {});
    vantorel::fuzz::require(vantorel::ProvisioningHandler::parseServerTimestamp(response) == expected(text),
                            "the timestamp is the number at the start of the text");
    return 0;
}
