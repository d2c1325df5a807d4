#pragma once

#include <cstdint>

namespace vantorel {

// How a person's name is written.
enum NameFormat : int32_t {
    FirstName = 0,
    LastName = 1,
    FirstLast = 2, // first name, blank, last name
    LastFirst = 3, // last name, comma and blank, first name
};

} // namespace vantorel
