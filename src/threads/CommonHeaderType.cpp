/*
 * Looks up the name of a type id by using the id as index into a table built from the catalogue
 * macro, which compile-time checks on size and order make possible.
 */
#include "communication-sdk/CommonHeaderType.h"

#include <array>
#include <cstddef>

namespace vantorel {
namespace {

struct TypeName {
    int32_t id;
    const char* name;
};

constexpr std::array typeNames{
#define VANTOREL_COMMON_HEADER_TYPE_NAME(name, id) TypeName{id, #name},
    VANTOREL_COMMON_HEADER_TYPES(VANTOREL_COMMON_HEADER_TYPE_NAME)
#undef VANTOREL_COMMON_HEADER_TYPE_NAME
};

// Ids 0, 1, 3 would fail at position 2 and stop the build.
constexpr bool idsMatchPositions() {
    for (std::size_t i = 0; i < typeNames.size(); ++i) {
        if (typeNames[i].id != static_cast<int32_t>(i)) {
            return false;
        }
    }
    return true;
}

static_assert(typeNames.size() == commonHeaderTypeCount, "the catalogue holds every type id");
static_assert(idsMatchPositions(), "the catalogue is in id order without gaps");

} // namespace

const char* commonHeaderTypeToString(int32_t id) {
    if (id < 0 || id >= commonHeaderTypeCount) {
        return "Unknown name";
    }
    return typeNames[static_cast<std::size_t>(id)].name;
}

} // namespace vantorel
