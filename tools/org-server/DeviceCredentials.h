#pragma once

#include <httplib.h>
#include <string>

namespace orgserver {

// The credentials a device sends with its requests as the headers "userid" (the user
// part of its user id), "password" and "devicekey"; endpoint families that serve only
// enrolled devices check them.
struct DeviceCredentials {
    std::string userId;
    std::string password;
    std::string deviceKey;

    // Whether the request carries all three; otherwise the answer becomes 401.
    bool admit(const httplib::Request& request, httplib::Response& response) const;
};

} // namespace orgserver
