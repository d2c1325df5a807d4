#pragma once

// Where an error reported to the application arose.

#include <cstdint>

namespace vantorel {

enum ErrorDomain : int32_t {
    ErrorDomainUI = 100,
    ErrorDomainSDK = 200,
};

} // namespace vantorel
