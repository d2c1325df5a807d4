#pragma once

#include "db/DatabaseResultRow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// The rows of a statement, in the order the statement delivered them.
using DatabaseResult = std::vector<DatabaseResultRow>;

// Readers of the first row, for single-row queries; each gives an empty text, 0, 0.0,
// true (isFirstRowNull) or NULL (getFirstRowType) when the result has no row.
std::string getFirstRowText(const DatabaseResult& result, const std::string& name);
std::string getFirstRowTextAt(const DatabaseResult& result, int index);
int64_t getFirstRowInt(const DatabaseResult& result, const std::string& name);
int64_t getFirstRowIntAt(const DatabaseResult& result, int index);
double getFirstRowDouble(const DatabaseResult& result, const std::string& name);
bool isFirstRowNull(const DatabaseResult& result, const std::string& name);
int getFirstRowType(const DatabaseResult& result, const std::string& name);

void printDatabaseResult(const DatabaseResult& result);

} // namespace vantorel
