#include "db/LikePattern.h"

namespace vantorel {

std::string containsLikePattern(const std::string& text) {
    std::string pattern = "%";
    for (const char c : text) {
        // An unescaped backslash would itself escape whatever follows it.
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "%";
}

} // namespace vantorel
