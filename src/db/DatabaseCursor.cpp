/*
 * Steps through a prepared SQLite statement and turns the columns of the current row into the
 * program's own values. A successful next has to come before any read, and each further step
 * replaces the row. Values are read either by a column type the caller carries along or exactly as
 * stored.
 */
#include "db/DatabaseCursor.h"

#include "db/DatabaseError.h"

#include <algorithm>
#include <string>
#include <vector>
#include <sqlcipher/sqlite3.h>

namespace vantorel {

// readInto takes SQLITE_NULL as the sign that no type is known yet, so the constant callers start
// from has to be the same number.
static_assert(DatabaseCursor::kUntyped == SQLITE_NULL);

// False means the end of the rows as well as an error; resultCode_ keeps the difference.
bool DatabaseCursor::next() {
    resultCode_ = sqlite3_step(statement_);
    return resultCode_ == SQLITE_ROW;
}

bool DatabaseCursor::isNullAt(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t DatabaseCursor::intAt(int column) const {
    return sqlite3_column_int64(statement_, column);
}

// The view points into memory owned by SQLite and is good only until the next step or a conversion
// of the same column. NULL and an empty text both give an empty view.
std::string_view DatabaseCursor::textAt(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return {};
    }
    // With its length: a stored text may hold NUL characters.
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// The type found for a first value that is not NULL is handed back, and a later call with it skips
// the lookup and lets SQLite convert: under SQLITE_INTEGER the text "12" reads as 12 and a NULL as
// 0. The fields not in use are reset because value may still hold an earlier row.
void DatabaseCursor::readInto(int column, int& type, DatabaseResultValue& value) const {
    if (type == SQLITE_NULL) {
        type = sqlite3_column_type(statement_, column);
    }
    switch (type) {
    case SQLITE_INTEGER:
        value.type = DatabaseResultValue::Int;
        value.integer = sqlite3_column_int64(statement_, column);
        value.text.clear();
        value.real = 0.0;
        return;
    case SQLITE_FLOAT:
        value.type = DatabaseResultValue::Double;
        value.real = sqlite3_column_double(statement_, column);
        value.integer = 0;
        value.text.clear();
        return;
    // A BLOB, which no statement of the system stores, reads as the text of its bytes: one
    // value that should not be there must not fail every query that reads its row.
    case SQLITE_BLOB:
    case SQLITE_TEXT:
        // Checked here because textAt would not tell a NULL from an empty text.
        if (sqlite3_column_text(statement_, column) == nullptr) {
            value = DatabaseResultValue();
            return;
        }
        value.type = DatabaseResultValue::Text;
        value.text.assign(textAt(column));
        value.integer = 0;
        value.real = 0.0;
        return;
    case SQLITE_NULL:
        value = DatabaseResultValue();
        return;
    default:
        throw DatabaseError("Unsupported query result type.", SQLITE_MISMATCH);
    }
}

DatabaseValue DatabaseCursor::storedAt(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return DatabaseValue(static_cast<std::int64_t>(sqlite3_column_int64(statement_, column)));
    case SQLITE_FLOAT:
        return DatabaseValue(sqlite3_column_double(statement_, column));
    case SQLITE_TEXT:
        return DatabaseValue(std::string(textAt(column)));
    case SQLITE_BLOB: {
        // For an empty BLOB SQLite returns a null pointer and a length of 0, which makes an empty
        // vector.
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
        return DatabaseValue(std::vector<unsigned char>(
            bytes, bytes + static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))));
    }
    default:
        return DatabaseValue();
    }
}

// Ignores case for ASCII letters only. With an equal common part the shorter text comes first:
// "ab" against "ABC" compares two characters as equal and gives -1.
int compareNoCase(std::string_view left, std::string_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    // An empty view may have a null data pointer, so the call is skipped when there is nothing to
    // compare.
    const int compared =
        common == 0 ? 0 : sqlite3_strnicmp(left.data(), right.data(), static_cast<int>(common));
    if (compared != 0) {
        return compared;
    }
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

} // namespace vantorel
