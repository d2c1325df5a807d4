/*
 * Logs how long a scope took: start_ is read before the entry line is logged, so that logging
 * counts too, and duration_cast drops fractions (1.9 ms prints as 1).
 */
#include "misc/TimeLogger.h"

#include "misc/log.h"

namespace vantorel {

TimeLogger::TimeLogger(std::string name, const void* context)
    : name_(std::move(name)), context_(context), start_(std::chrono::steady_clock::now()) {
    if (context_ == nullptr) {
        VLOG(1, "===> %s", name_.c_str());
    } else {
        VLOG(1, "===> %s ctx=%p", name_.c_str(), context_);
    }
}

TimeLogger::~TimeLogger() {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    VLOG(1, "===< %s took %lld ms", name_.c_str(), static_cast<long long>(elapsed.count()));
}

} // namespace vantorel
