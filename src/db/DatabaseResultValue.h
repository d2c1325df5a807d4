#pragma once

#include <concepts>
#include <cstdint>
#include <string>

namespace vantorel {

// One column value of a result row. INT, DOUBLE and TEXT carry SQLite's numbers for
// these storage classes; NULL is 0 here. There is no BLOB: a BLOB reads as the text of its bytes.
class DatabaseResultValue {
public:
    enum Type : int { Null = 0, Int = 1, Double = 2, Text = 3 };

    DatabaseResultValue();
    DatabaseResultValue(int64_t value);
    // Any other integer type (int, long long, ...) is an INT too, rather than leaving the
    // choice between int64_t and double ambiguous.
    template <std::integral Integer>
    DatabaseResultValue(Integer value) : DatabaseResultValue(static_cast<int64_t>(value)) {}
    DatabaseResultValue(double value);
    DatabaseResultValue(std::string value);

    int type = Null;
    int64_t integer = 0;
    std::string text;
    double real = 0.0;
};

} // namespace vantorel
