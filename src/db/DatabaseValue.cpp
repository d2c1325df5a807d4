/*
 * Pairs each value with the kind by which GenericDatabase's bindValue picks the SQLite bind call;
 * a default-constructed value stays Null and binds as NULL.
 */
#include "db/DatabaseValue.h"

#include <utility>

namespace vantorel {

DatabaseValue::DatabaseValue() = default;

DatabaseValue::DatabaseValue(int value) : kind(Int64), integer(value) {}

DatabaseValue::DatabaseValue(int64_t value) : kind(Int64), integer(value) {}

DatabaseValue::DatabaseValue(double value) : kind(Double), real(value) {}

DatabaseValue::DatabaseValue(std::string value) : kind(Text), text(std::move(value)) {}

DatabaseValue::DatabaseValue(std::vector<unsigned char> value) : kind(Blob), blob(std::move(value)) {}

} // namespace vantorel
