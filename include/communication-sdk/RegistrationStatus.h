#pragma once

// What the application is told about the SIP registration: maintenance mode of the server
// hides the registration state.

#include <cstdint>

namespace vantorel {

enum RegistrationStatus : int32_t {
    RegistrationStatusOffline = 0,
    RegistrationStatusOnline = 1,
    RegistrationStatusMaintenance = 2,
};

} // namespace vantorel
