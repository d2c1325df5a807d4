#pragma once

#include <string>

namespace vantorel {

std::string getSdkVersion();
// The platform the build is for.
std::string getPlatformName();
// Writes the information line with the SDK version.
void logSdkVersion();

} // namespace vantorel
