#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// One bound parameter of a statement. Only the field that belongs to the kind carries
// a value; the others stay 0, 0.0 or empty.
class DatabaseValue {
public:
    enum Kind : int { Int64 = 0, Double = 1, Text = 2, Blob = 3, Null = 4 };

    DatabaseValue();
    DatabaseValue(int value);
    DatabaseValue(int64_t value);
    // Any other integer type (long long, unsigned, ...) binds as a 64-bit integer too, rather
    // than leaving the choice between int, int64_t and double ambiguous.
    template <std::integral Integer>
    DatabaseValue(Integer value) : DatabaseValue(static_cast<int64_t>(value)) {}
    DatabaseValue(double value);
    DatabaseValue(std::string value);
    DatabaseValue(std::vector<unsigned char> value);

    int kind = Null;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
    std::vector<unsigned char> blob;
};

} // namespace vantorel
