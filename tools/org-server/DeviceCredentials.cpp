/*
 * Compares three request headers exactly with the stored values and turns any mismatch into a 401;
 * on success the response stays untouched, so the caller sets the status.
 */
#include "DeviceCredentials.h"

namespace orgserver {

namespace {
constexpr int kStatusUnauthorized = 401;
} // namespace

bool DeviceCredentials::admit(const httplib::Request& request, httplib::Response& response) const {
    const bool admitted =
        request.has_header("userid") && request.get_header_value("userid") == userId &&
        request.has_header("password") && request.get_header_value("password") == password &&
        request.has_header("devicekey") && request.get_header_value("devicekey") == deviceKey;
    if (!admitted) {
        response.status = kStatusUnauthorized;
    }
    return admitted;
}

} // namespace orgserver
