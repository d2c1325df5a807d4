#pragma once

#include <cstdint>

namespace vantorel {

// The order of a phone book query's result. Scoped, since a person's name format
// (NameFormat) already has the names FirstName and LastName.
enum class PhonebookSortOrder : int32_t {
    FirstName = 0, // first name, last name, title
    LastName = 1,  // last name, first name, title
    Relevance = 2, // by the score of the text search; without search text as the database yields
};

} // namespace vantorel
