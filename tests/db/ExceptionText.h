#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace vantorel::test {

// The text of the std::runtime_error that the action throws, or "(no exception)".
inline std::string exceptionText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no exception)";
}

} // namespace vantorel::test
