#pragma once

// Times are milliseconds since 1970-01-01 00:00:00 UTC; their texts are always UTC.

#include <cstdint>
#include <string>

namespace vantorel {

// ISO 8601 with a three-digit fraction: 2024-05-06T07:08:09.123Z. Times outside the
// years 0 to 9999 have no such text: they give "".
std::string formatIsoTime(std::int64_t milliseconds);
// The reverse of formatIsoTime, which also reads whole seconds (2024-05-06T07:08:09Z).
// Any other text, or one that names no valid date and time, gives 0.
std::int64_t parseIsoTime(const std::string& text);
// For names of files and folders: 2024-05-06_07-08-09.123 ("" like formatIsoTime).
std::string formatFileTime(std::int64_t milliseconds);
// The system clock now.
std::uint64_t currentTimeMs();

} // namespace vantorel
