#pragma once

// Times are milliseconds since 1970-01-01 00:00:00 UTC; their texts are always UTC.

#include <cstdint>
#include <string>

namespace vantorel {

// ISO 8601 with a three-digit fraction: 2024-05-06T07:08:09.123Z
std::string formatIsoTime(std::int64_t milliseconds);
// The reverse of formatIsoTime; an empty or unreadable text gives 0.
std::int64_t parseIsoTime(const std::string& text);
// For names of files and folders: 2024-05-06_07-08-09.123
std::string formatFileTime(std::int64_t milliseconds);
// The system clock now.
std::uint64_t currentTimeMs();

} // namespace vantorel
