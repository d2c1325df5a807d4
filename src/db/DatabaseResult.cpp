/*
 * Reads single values out of a result's first row, so that the caller of a one-row query needs no
 * test for an empty result. The readers make that test before they touch front(), which is
 * undefined on an empty vector, and then leave lookup and type check to the row's own getter.
 */
#include "db/DatabaseResult.h"

namespace vantorel {

std::string getFirstRowText(const DatabaseResult& result, const std::string& name) {
    return result.empty() ? std::string() : result.front().getText(name);
}

std::string getFirstRowTextAt(const DatabaseResult& result, int index) {
    return result.empty() ? std::string() : result.front().getTextAt(index);
}

int64_t getFirstRowInt(const DatabaseResult& result, const std::string& name) {
    return result.empty() ? 0 : result.front().getInt(name);
}

int64_t getFirstRowIntAt(const DatabaseResult& result, int index) {
    return result.empty() ? 0 : result.front().getIntAt(index);
}

double getFirstRowDouble(const DatabaseResult& result, const std::string& name) {
    return result.empty() ? 0.0 : result.front().getDouble(name);
}

// No row, no such column and a stored NULL all answer true.
bool isFirstRowNull(const DatabaseResult& result, const std::string& name) {
    return result.empty() || result.front().isNull(name);
}

int getFirstRowType(const DatabaseResult& result, const std::string& name) {
    return result.empty() ? static_cast<int>(DatabaseResultValue::Null) : result.front().getType(name);
}

void printDatabaseResult(const DatabaseResult& result) {
    for (const DatabaseResultRow& row : result) {
        row.printDatabaseResult();
    }
}

} // namespace vantorel
