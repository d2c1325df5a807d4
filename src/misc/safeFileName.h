#pragma once

// A file name that came from outside (a sender's attachment name, a name in a path the SIP
// stack chose) made fit to be one entry of a folder: only its last path component, without
// separators of either kind, control characters or a leading ".." run. The result never names
// the folder itself or its parent and never reaches outside the folder when appended to it;
// a name with nothing usable left becomes the fallback. Any thread may call it.

#include <string>

namespace vantorel {

std::string safeFileName(const std::string& name, const std::string& fallback = "attachment");

// The folder joined with the name when the result lies directly inside the folder; empty
// otherwise.
std::string pathInsideFolder(const std::string& folder, const std::string& name);

} // namespace vantorel
