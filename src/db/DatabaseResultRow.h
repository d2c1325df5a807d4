#pragma once

#include "db/DatabaseResultValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

// One row of a result: the columns in the order the statement returned them, under
// their names (names may repeat). The getters never throw: a missing column or a value
// of another type gives an empty text or zero.
class DatabaseResultRow {
public:
    DatabaseResultRow();
    explicit DatabaseResultRow(size_t columnCount);
    DatabaseResultRow(const DatabaseResultRow& other);
    DatabaseResultRow(DatabaseResultRow&& other) noexcept;
    DatabaseResultRow& operator=(const DatabaseResultRow& other);
    DatabaseResultRow& operator=(DatabaseResultRow&& other) noexcept;

    void add(const std::string& name, DatabaseResultValue value);
    void addText(const std::string& name, std::string text);

    // The first column of exactly that name (case counts); a NULL value when there is none.
    const DatabaseResultValue& findValue(const std::string& name) const;

    std::string getText(const std::string& name) const;
    int64_t getInt(const std::string& name) const;
    double getDouble(const std::string& name) const;
    int getType(const std::string& name) const;
    bool isNull(const std::string& name) const;

    std::string getTextAt(int index) const;
    int64_t getIntAt(int index) const;
    int getTypeAt(int index) const;
    bool isNullAt(int index) const;

    void printDatabaseResult() const;

    std::vector<std::pair<std::string, DatabaseResultValue>> columns;

private:
    bool inRange(int index) const;

    DatabaseResultValue emptyValue;
};

} // namespace vantorel
