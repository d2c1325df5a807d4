#pragma once

#include "db/DatabaseResultValue.h"
#include "db/DatabaseValue.h"

#include <cstdint>
#include <string_view>

struct sqlite3_stmt;

namespace vantorel {

// The rows of a running statement, one at a time, for results too large to hold whole as a
// DatabaseResult. Values are read by column number, valid until the next step.
class DatabaseCursor {
public:
    // The type that readInto takes from the first value that is not NULL (SQLITE_NULL).
    static constexpr int kUntyped = 5;

    explicit DatabaseCursor(sqlite3_stmt* statement) : statement_(statement) {}

    // Steps to the next row; false once the statement is done or failed (resultCode tells).
    bool next();
    // SQLITE_ROW while on a row, else the last step's code.
    int resultCode() const { return resultCode_; }

    bool isNullAt(int column) const;
    std::int64_t intAt(int column) const;
    // The bytes of a text or BLOB, which may hold NUL; empty for NULL.
    std::string_view textAt(int column) const;
    // The value as a DatabaseResult row holds it: read as `type` (an SQLite storage class),
    // where a NULL type is first set to the value's own class. A column read this way on
    // every row gets its type from its first value that is not NULL, as in a DatabaseResult.
    // The value's text keeps its memory from one row to the next.
    void readInto(int column, int& type, DatabaseResultValue& value) const;
    // The value in its own storage class, to be bound to another statement.
    DatabaseValue storedAt(int column) const;

private:
    sqlite3_stmt* statement_;
    int resultCode_ = 0;
};

// SQLite's NOCASE collation: negative, zero or positive as `left` sorts before, with or after
// `right`.
int compareNoCase(std::string_view left, std::string_view right);

} // namespace vantorel
