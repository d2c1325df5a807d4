/*
 * Stores a row as pairs of name and value and reads them back by name or by position. Reads by
 * name go through findValue, a linear search that falls back on emptyValue; reads by position are
 * checked by inRange first. The stored type decides what a getter gives: nothing is converted from
 * one type to another.
 */
#include "db/DatabaseResultRow.h"

#include "misc/log.h"

namespace vantorel {

DatabaseResultRow::DatabaseResultRow() = default;

// Only capacity is reserved: the row starts without columns, and up to columnCount of them can be
// added without a reallocation.
DatabaseResultRow::DatabaseResultRow(size_t columnCount) { columns.reserve(columnCount); }

// Copies and moves take the columns only: every row keeps its own NULL value for absent names.
DatabaseResultRow::DatabaseResultRow(const DatabaseResultRow& other) : columns(other.columns) {}

// The source keeps its emptyValue, so findValue still has a NULL to refer to there.
DatabaseResultRow::DatabaseResultRow(DatabaseResultRow&& other) noexcept : columns(std::move(other.columns)) {}

DatabaseResultRow& DatabaseResultRow::operator=(const DatabaseResultRow& other) {
    columns = other.columns;
    return *this;
}

DatabaseResultRow& DatabaseResultRow::operator=(DatabaseResultRow&& other) noexcept {
    columns = std::move(other.columns);
    return *this;
}

// Appends without looking for the name: a second column of the same name is stored too, but then
// only its position reaches it.
void DatabaseResultRow::add(const std::string& name, DatabaseResultValue value) {
    columns.emplace_back(name, std::move(value));
}

void DatabaseResultRow::addText(const std::string& name, std::string text) {
    columns.emplace_back(name, DatabaseResultValue(std::move(text)));
}

// The reference points into this row, to a column or to emptyValue, so it must not outlive the row
// or a change to its columns. With the columns a=1, a=2, the name "a" gives 1.
const DatabaseResultValue& DatabaseResultRow::findValue(const std::string& name) const {
    for (const auto& [columnName, value] : columns) {
        if (columnName == name) {
            return value;
        }
    }
    return emptyValue;
}

std::string DatabaseResultRow::getText(const std::string& name) const {
    const DatabaseResultValue& value = findValue(name);
    if (value.type == DatabaseResultValue::Text) {
        return value.text;
    }
    // NULL is an ordinary content of a text column and an absent name reads as NULL too, so only a
    // number is worth a warning.
    if (value.type != DatabaseResultValue::Null) {
        VLOG_WARNING("Value type is not TEXT for key: %s", name.c_str());
    }
    return {};
}

// Unlike getIntAt, this warns for NULL and for an absent name as well. A text "5" gives 0, not 5.
int64_t DatabaseResultRow::getInt(const std::string& name) const {
    const DatabaseResultValue& value = findValue(name);
    if (value.type == DatabaseResultValue::Int) {
        return value.integer;
    }
    VLOG_WARNING("Value type is not INT for key: %s", name.c_str());
    return 0;
}

// An INT is not widened: a stored integer 3 gives 0.0 and a warning.
double DatabaseResultRow::getDouble(const std::string& name) const {
    const DatabaseResultValue& value = findValue(name);
    if (value.type == DatabaseResultValue::Double) {
        return value.real;
    }
    VLOG_WARNING("Value type is not DOUBLE for key: %s", name.c_str());
    return 0.0;
}

int DatabaseResultRow::getType(const std::string& name) const { return findValue(name).type; }

bool DatabaseResultRow::isNull(const std::string& name) const { return getType(name) == DatabaseResultValue::Null; }

// Positions count from 0, so a row of three columns takes 0 to 2. The sign is tested apart because
// -1 cast to size_t would become a huge number.
bool DatabaseResultRow::inRange(int index) const {
    return index >= 0 && static_cast<size_t>(index) < columns.size();
}

std::string DatabaseResultRow::getTextAt(int index) const {
    if (!inRange(index)) {
        VLOG_WARNING("Index out of range: %d", index);
        return {};
    }
    const DatabaseResultValue& value = columns[static_cast<size_t>(index)].second;
    if (value.type == DatabaseResultValue::Text) {
        return value.text;
    }
    if (value.type != DatabaseResultValue::Null) {
        VLOG_WARNING("Value type is not TEXT for index: %d", index);
    }
    return {};
}

int64_t DatabaseResultRow::getIntAt(int index) const {
    if (!inRange(index)) {
        VLOG_WARNING("Index out of range: %d", index);
        return 0;
    }
    const DatabaseResultValue& value = columns[static_cast<size_t>(index)].second;
    if (value.type == DatabaseResultValue::Int) {
        return value.integer;
    }
    if (value.type != DatabaseResultValue::Null) {
        VLOG_WARNING("Value type is not INT for index: %d", index);
    }
    return 0;
}

// Callers that test an index beyond the row learn "TEXT": such an index is never NULL.
int DatabaseResultRow::getTypeAt(int index) const {
    if (!inRange(index)) {
        return DatabaseResultValue::Text;
    }
    return columns[static_cast<size_t>(index)].second.type;
}

// Out of range gives false here, whereas isNull gives true for an unknown name.
bool DatabaseResultRow::isNullAt(int index) const { return getTypeAt(index) == DatabaseResultValue::Null; }

void DatabaseResultRow::printDatabaseResult() const {
    VLOG(1, "printDatabaseResult -->");
    for (const auto& column : columns) {
        const char* name = column.first.c_str();
        const int type = getType(column.first);
        switch (type) {
        case DatabaseResultValue::Text:
            VLOG(1, "Fieldname = %s, value = '%s'", name, getText(column.first).c_str());
            break;
        case DatabaseResultValue::Int:
            VLOG(1, "Fieldname = %s, value = %llu", name, static_cast<unsigned long long>(getInt(column.first)));
            break;
        case DatabaseResultValue::Double:
            VLOG(1, "Fieldname = %s, value = %f", name, getDouble(column.first));
            break;
        case DatabaseResultValue::Null:
            VLOG(1, "Fieldname = %s, NULL", name);
            break;
        // The type field is a plain int, so it can hold a number outside the enum.
        default:
            VLOG(1, "Fieldname = %s, Unknown field type (%d)", name, type);
            break;
        }
    }
    VLOG(1, "printDatabaseResult <--");
}

} // namespace vantorel
