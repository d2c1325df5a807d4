#include "handlers/state/StartupStateHandler.h"

#include "db/Database.h"
#include "misc/log.h"

#include <stdexcept>
#include <string>

namespace vantorel {

namespace {

constexpr const char* startupStateKeyword = "startup_state";

// Decimal text as the standard conversion reads it (text after the leading digits is
// ignored); 0 when it holds no int.
int parseStartupState(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::logic_error& error) {
        VLOG_WARNING("Stored startup state '%s' is not a number (%s), using 0", text.c_str(), error.what());
        return 0;
    }
}

} // namespace

void StartupStateHandler::setStartupState(const std::shared_ptr<Database>& database, int state) {
    VLOG(1, "setStartupState(%d)", state);
    database->setKeyValue(startupStateKeyword, std::to_string(state));
}

int StartupStateHandler::getStartupState(const std::shared_ptr<Database>& database) {
    const DatabaseResult rows = database->getKeyValue(startupStateKeyword);
    const int state = rows.empty() ? 0 : parseStartupState(getFirstRowText(rows, "value"));
    VLOG(1, "Startup state = %d", state);
    return state;
}

} // namespace vantorel
