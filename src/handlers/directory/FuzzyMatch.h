#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vantorel {

// The answer of a fuzzy search that matched.
struct FuzzyMatch {
    // The total cost; lower is better.
    int score = 0;
    // (position, field) of every matched code point, sorted by field and then by position.
    std::vector<std::pair<std::size_t, std::size_t>> matched;
};

} // namespace vantorel
