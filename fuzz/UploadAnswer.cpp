// The server's answer to a call-log upload arrives from outside: whatever its body, the
// call report made from it is empty or a JSON object of the two texts "Call id" and
// "Log file" (hexadecimal digits), readable again as JSON.

#include "FuzzSupport.h"
#include "misc/LogUploadHandler.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        vantorel::fuzz::quietLog();
        return true;
    }();
    (void)quiet;
    using vantorel::fuzz::require;
    const std::string report =
        vantorel::LogUploadHandler::makeCallLogReport(std::string(reinterpret_cast<const char*>(data), size));
    if (report.empty()) {
        return 0;
    }
    const nlohmann::json parsed = nlohmann::json::parse(report, nullptr, false);
    require(parsed.is_object() && parsed.size() == 2, "the report is an object of two members");
    require(parsed.contains("Call id") && parsed["Call id"].is_string(), "the call id is a text");
    require(parsed.contains("Log file") && parsed["Log file"].is_string(), "the log file is a text");
    const std::string file = parsed["Log file"];
    require(!file.empty() && file.find_first_not_of("0123456789abcdef") == std::string::npos,
            "the log file is hexadecimal digits");
    return 0;
}
