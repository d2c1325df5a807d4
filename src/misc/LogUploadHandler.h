#pragma once

#include <string>

namespace vantorel {

// The call-log uploads' side of the server's answers.
class LogUploadHandler {
public:
    // The call report of an upload answer: the compact JSON object {"Call id": the text
    // of the element "file-name", "Log file": the hexadecimal id after the first "load/"},
    // or "" when the body lacks either.
    static std::string makeCallLogReport(const std::string& responseBody);
};

} // namespace vantorel
