#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// Where the next page of a call list starts: right after the entry with these keys in the
// list's order. A page found by its anchor costs the same however much was loaded before, and
// entries stored meanwhile above the anchor neither repeat nor push loaded ones into it.
struct CallPageAnchor {
    // The value the list is ordered by: a call's start time, or a person's count of calls.
    std::int64_t order = 0;
    // The entry's id, which orders entries of the same value: a call id, or a user id.
    std::string id;
};

} // namespace vantorel
