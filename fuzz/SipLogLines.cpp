// The SIP stack's log lines as the SDK logs them: a SIP message keeps its start line and
// headers, and nothing of its body; a Subject header keeps only its name.
//
// Input: one log line of the SIP stack, which may hold a whole SIP message.

#include "FuzzSupport.h"
#include "transports/linphone/LinphoneLogging.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace vantorel;
using fuzz::require;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string logged = LinphoneLoggingSingleton::withoutBody(line);
    const size_t end = line.find("\r\n\r\n");
    if (end == std::string::npos || end + 4 == line.size()) {
        require(logged == line, "a line without a body stays as it is");
    } else {
        require(logged.compare(0, end + 4, line, 0, end + 4) == 0, "the headers stay");
        require(logged.substr(end + 4) ==
                    "[body of " + std::to_string(line.size() - end - 4) + " bytes not logged]",
                "the body is replaced by its length");
    }
    if (line.find('\n') == std::string::npos) {
        require(LinphoneLoggingSingleton::withoutSubjects(line) == line, "a line of its own holds no header");
    }
    return 0;
}
