#pragma once

#include <string>

namespace vantorel {

// liblinphone answers "no text" with a null pointer; the transport treats it as empty.
inline std::string textOf(const char* text) {
    return text != nullptr ? text : "";
}

inline const char* yesNo(bool value) {
    return value ? "Yes" : "No";
}

// The subject a room without one carries on the wire.
inline constexpr const char* kEmptySubject = "[EMPTY SUBJECT]";

} // namespace vantorel
