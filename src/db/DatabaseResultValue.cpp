/*
 * Each converting constructor sets the type together with the one field that belongs to it; the
 * others keep their defaults.
 */
#include "db/DatabaseResultValue.h"

#include <utility>

namespace vantorel {

DatabaseResultValue::DatabaseResultValue() = default;

DatabaseResultValue::DatabaseResultValue(int64_t value) : type(Int), integer(value) {}

DatabaseResultValue::DatabaseResultValue(double value) : type(Double), real(value) {}

DatabaseResultValue::DatabaseResultValue(std::string value) : type(Text), text(std::move(value)) {}

} // namespace vantorel
