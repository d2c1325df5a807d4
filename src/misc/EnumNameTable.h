#pragma once

// The mechanism behind the enumeration names of misc/enumNames.h: a fixed list of
// {value, name} pairs searched one by one, with one fallback text for every value
// that is not in the list. The texts are string literals, so the result lives for
// the whole run and the caller never frees it.

#include <array>
#include <cstddef>

namespace vantorel {

template <typename Value>
struct EnumName {
    Value value;
    const char* name;
};

template <typename Value, std::size_t N>
class EnumNameTable {
public:
    constexpr EnumNameTable(const char* fallback, const EnumName<Value> (&entries)[N])
        : fallback_(fallback), entries_(std::to_array(entries)) {}

    constexpr const char* nameOf(Value value) const {
        for (const auto& entry : entries_) {
            if (entry.value == value) {
                return entry.name;
            }
        }
        return fallback_;
    }

private:
    const char* fallback_;
    std::array<EnumName<Value>, N> entries_;
};

// The value type is given, the length is taken from the list:
//   constexpr auto names = makeEnumNameTable<int32_t>("UNKNOWN", {{0, "Zero"}, {1, "One"}});
template <typename Value, std::size_t N>
constexpr EnumNameTable<Value, N> makeEnumNameTable(const char* fallback, const EnumName<Value> (&entries)[N]) {
    return EnumNameTable<Value, N>(fallback, entries);
}

} // namespace vantorel

// An entry whose text is the constant's own spelling, so that name and value cannot drift apart.
#define VANTOREL_ENUM_NAME(constant) {constant, #constant}
