/*
 * Builds the exception so that what() gives the text alone, without the code.
 */
#include "db/DatabaseError.h"

namespace vantorel {

DatabaseError::DatabaseError(const std::string& text, int resultCode)
    : std::runtime_error(text), code(resultCode) {}

} // namespace vantorel
