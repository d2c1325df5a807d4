#pragma once

#include <stdexcept>
#include <string>

namespace vantorel {

// A failure of the keyed database connection: the fixed text that callers and logs know,
// with SQLite's result code (extended codes, such as SQLITE_CONSTRAINT_PRIMARYKEY) beside it,
// so that callers can tell a busy, a constraint and a damaged database apart without
// reading the text.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& text, int resultCode);

    int resultCode() const noexcept { return code; }

private:
    int code;
};

} // namespace vantorel
