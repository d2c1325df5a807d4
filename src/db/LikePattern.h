#pragma once

#include <string>

namespace vantorel {

// A LIKE pattern (to be used with ESCAPE '\') that matches texts containing the given text:
// its own '%', '_' and '\' stand for themselves.
std::string containsLikePattern(const std::string& text);

} // namespace vantorel
